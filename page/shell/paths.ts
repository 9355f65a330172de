// The page's route paths and the one rule for following a `returnTo` address.
export const routePaths = {
  auth: { signIn: '/auth/jwt/sign-in' },
  dashboard: { root: '/dashboard' },
} as const;

/**
 * Only a path of this page's own origin is followed: "/" and then anything but a second
 * "/" or "\" (which browsers read as another host). Anything else gives the fallback.
 */
export function safeReturnTo(returnTo: string | null | undefined, fallback: string): string {
  if (!returnTo || !returnTo.startsWith('/')) return fallback;
  if (returnTo[1] === '/' || returnTo[1] === '\\') return fallback;
  // Tabs and line breaks are dropped by URL parsing and could rebuild "//" behind the check.
  if (/[\u0000-\u001f\u007f]/.test(returnTo)) return fallback;
  return returnTo;
}

/** The sign-in address that brings the cashier back to `path` afterwards. */
export const signInReturningTo = (path: string): string =>
  `${routePaths.auth.signIn}?${new URLSearchParams({ returnTo: path }).toString()}`;
