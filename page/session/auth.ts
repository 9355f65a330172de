// Signing in and out, the session's tokens and the shift mark.
// (Contract stub: the sign-in work fills it in.)
export async function signInWithPassword(_credentials: { email: string; password: string }): Promise<void> {
  throw new Error('auth: not built yet');
}
export async function signOut(): Promise<void> {}
export function setSession(
  _tokens: { accessToken: string; refreshToken?: string | null; expiresAt?: number | null } | null,
): void {}
export function clearShiftAuth(): void {}
export function setSaleInProgress(_flag: boolean): void {}
