// Ends the page progress bar whenever the router settles on a location.
import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { finishProgress } from './progress';

export function RouteProgressDone(): null {
  const location = useLocation();
  useEffect(() => {
    finishProgress();
  }, [location.key]);
  return null;
}
