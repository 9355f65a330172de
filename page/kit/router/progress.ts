// The page progress bar of navigations: started by push/replace toward another
// path, finished once the router shows the new location (route-progress.tsx).
import NProgress from 'nprogress';

NProgress.configure({ showSpinner: false });

/** The path part of a target: query and hash dropped; a target that cannot be parsed counts as "". */
export function targetPathname(target: string, base: string): string {
  try {
    return new URL(target, base).pathname;
  } catch {
    return '';
  }
}

/** Whether moving to `target` from `currentPathname` is a real page change. */
export function changesPath(target: string, currentPathname: string, base: string): boolean {
  return targetPathname(target, base) !== currentPathname;
}

export function startProgress(): void {
  NProgress.start();
}

export function finishProgress(): void {
  NProgress.done();
}

export const progressStarted = (): boolean => NProgress.isStarted();
