// The session's tokens in browser storage. Storage that refuses (private mode,
// quota, none at all) reads as empty: the till then behaves as signed out.
export const ACCESS_TOKEN_KEY = 'pos-jwt-access-token';
export const REFRESH_TOKEN_KEY = 'pos-jwt-refresh-token';
export const EXPIRES_AT_KEY = 'pos-jwt-expires-at';

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // Ignored: see the file's opening.
  }
}

export function removeStored(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Ignored: see the file's opening.
  }
}

export function clearStoredTokens(): void {
  for (const key of [ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, EXPIRES_AT_KEY]) removeStored(key);
}
