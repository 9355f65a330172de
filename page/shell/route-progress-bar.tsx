// The progress bar of page changes: starts on a click of an in-page link, on a history
// push or replace, and on back/forward, each only toward another path (query ignored);
// ends 100 ms after the route changes and when this component leaves the tree.
import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { finishProgress, startProgress, targetPathname } from '../kit/router/progress';

const FINISH_DELAY_MS = 100;

export function RouteProgressBar(): null {
  const { pathname } = useLocation();

  useEffect(() => {
    let lastSeen = window.location.pathname;
    const startToward = (target: string) => {
      const path = targetPathname(target, window.location.href);
      if (path && path !== lastSeen) {
        lastSeen = path;
        startProgress();
      }
    };

    const onClick = (event: MouseEvent) => {
      const anchor = event.target instanceof Element ? event.target.closest('a') : null;
      const href = anchor?.getAttribute('href');
      if (!anchor || !href?.startsWith('/')) return;
      const rel = (anchor.getAttribute('rel') ?? '').split(/\s+/);
      if (anchor.target === '_blank' || rel.includes('noopener') || rel.includes('noreferrer')) return;
      startToward(href);
    };
    const onPopState = () => startToward(window.location.href);

    const { pushState, replaceState } = window.history;
    window.history.pushState = function (data, unused, url) {
      if (url != null) startToward(String(url));
      return pushState.call(this, data, unused, url);
    };
    window.history.replaceState = function (data, unused, url) {
      if (url != null) startToward(String(url));
      return replaceState.call(this, data, unused, url);
    };
    document.addEventListener('click', onClick, true);
    window.addEventListener('popstate', onPopState);
    return () => {
      window.history.pushState = pushState;
      window.history.replaceState = replaceState;
      document.removeEventListener('click', onClick, true);
      window.removeEventListener('popstate', onPopState);
      finishProgress();
    };
  }, []);

  useEffect(() => {
    const timer = setTimeout(finishProgress, FINISH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [pathname]);

  return null;
}
