// The signed-in user as the session keeps it (`SessionUser`), read from the back
// end's user record or from a locally stored cashier, and its cached copy.
import { objectOrNothing } from '../model/stored-json';
import { roleName } from '../model/user-record';
import { readStored, removeStored, writeStored } from './token-storage';

export const USER_CACHE_KEY = 'pos-jwt-user-cache';

export interface SessionUser {
  id: string;
  username?: string | null;
  email?: string | null;
  fullName?: string | null;
  role?: { name: string } | null;
  permissions?: string[];
  authorizedBranchIds?: string[];
  displayName: string;
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const texts = (value: unknown): string[] | undefined =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : undefined;

/** A user record as a `SessionUser`; null when it has no id. Unknown fields are dropped. */
export function toSessionUser(record: unknown): SessionUser | null {
  const r = objectOrNothing(record);
  if (!r) return null;
  const id = typeof r.id === 'number' ? String(r.id) : text(r.id);
  if (!id) return null;
  const username = text(r.username);
  const fullName = text(r.fullName);
  const role = roleName(r.role);
  const permissions = texts(r.permissions);
  const authorizedBranchIds = texts(r.authorizedBranchIds);
  return {
    id,
    username,
    email: text(r.email),
    fullName,
    role: role ? { name: role } : null,
    ...(permissions ? { permissions } : {}),
    ...(authorizedBranchIds ? { authorizedBranchIds } : {}),
    displayName: fullName ?? username ?? '',
  };
}

export function readCachedUser(): SessionUser | null {
  const raw = readStored(USER_CACHE_KEY);
  if (!raw) return null;
  try {
    return toSessionUser(JSON.parse(raw));
  } catch {
    return null;
  }
}

export function writeCachedUser(user: SessionUser): void {
  writeStored(USER_CACHE_KEY, JSON.stringify(user));
}

export const clearCachedUser = (): void => removeStored(USER_CACHE_KEY);
