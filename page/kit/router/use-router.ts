// Navigation for screens: push, replace, back, forward and refresh over the
// router, with the progress bar on page changes only.
import { useMemo } from 'react';
import { useLocation, useNavigate, type NavigateOptions } from 'react-router';
import { changesPath, startProgress } from './progress';

export interface AppRouter {
  push(path: string, options?: NavigateOptions): void;
  replace(path: string, options?: NavigateOptions): void;
  back(): void;
  forward(): void;
  refresh(): void;
}

export function useRouter(): AppRouter {
  const navigate = useNavigate();
  const { pathname } = useLocation();

  return useMemo(() => {
    const push = (path: string, options?: NavigateOptions) => {
      // Same path, other query or hash: the screen stays, no bar.
      if (changesPath(path, pathname, window.location.href)) startProgress();
      void navigate(path, options);
    };
    return {
      push,
      replace: (path, options) => push(path, { ...options, replace: true }),
      back: () => void navigate(-1),
      forward: () => void navigate(1),
      refresh: () => void navigate(0),
    };
  }, [navigate, pathname]);
}
