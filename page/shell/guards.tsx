// The two route guards: `AuthGuard` keeps signed-out cashiers out of the counter,
// `GuestGuard` sends a signed-in one from the sign-in page to where they were going.
// Both show the splash while the session loads and until the splash minimum has passed.
import { useEffect, useState, type ReactNode } from 'react';
import { useLocation, useNavigate, useSearchParams } from 'react-router';
import { appConfig } from '../backend/app-config';
import { useAuthContext } from '../session/auth-context';
import { safeReturnTo, signInReturningTo } from './paths';
import { splashTimeLeft } from './splash-clock';
import { SplashScreen } from './splash-screen';

/** False until the splash minimum (counted from the script's start) has passed. */
function useSplashMinimumPassed(): boolean {
  const [passed, setPassed] = useState(() => splashTimeLeft() === 0);
  useEffect(() => {
    if (passed) return;
    const timer = setTimeout(() => setPassed(true), splashTimeLeft());
    return () => clearTimeout(timer);
  }, [passed]);
  return passed;
}

export function AuthGuard({ children }: { children: ReactNode }) {
  const { loading, authenticated } = useAuthContext();
  const minimumPassed = useSplashMinimumPassed();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const mustSignIn = !loading && minimumPassed && !authenticated;

  useEffect(() => {
    if (mustSignIn) void navigate(signInReturningTo(pathname), { replace: true });
  }, [mustSignIn, navigate, pathname]);

  if (loading || !minimumPassed || !authenticated) return <SplashScreen />;
  return <>{children}</>;
}

export function GuestGuard({ children }: { children: ReactNode }) {
  const { loading, authenticated } = useAuthContext();
  const minimumPassed = useSplashMinimumPassed();
  const [searchParams] = useSearchParams();
  const target = safeReturnTo(searchParams.get('returnTo'), appConfig.auth.redirectPath);
  const leaving = !loading && minimumPassed && authenticated;

  useEffect(() => {
    // A full load: the counter starts with everything the signed-in session reads at start.
    if (leaving) window.location.href = target;
  }, [leaving, target]);

  if (loading || !minimumPassed || leaving) return <SplashScreen />;
  return <>{children}</>;
}
