// Offline copies of cashiers and supervisors with the bcrypt hashes the back end sends.
// The checks of passwords and PINs against them live in page/session. No clear password
// or PIN is ever stored, and no hash is ever logged.
import { parseObject } from '../model/stored-json';
import { select } from './db';
import { replaceRowsById } from './replace-rows';

export interface IncomingCashier {
  id: string;
  email?: string | null;
  username?: string | null;
  fullName: string;
  role: string;
  authorizedBranchIds?: string[] | null;
  permissions?: string[] | null;
  passwordHash: string;
}

/** The cashier as kept in `user_json` and handed to the session after an offline sign-in. */
export interface CashierUser {
  id: string;
  email: string | null;
  username: string | null;
  fullName: string;
  role: string;
  authorizedBranchIds: string[];
  permissions?: string[];
}

export interface IncomingSupervisor {
  id: string;
  fullName: string;
  pinHash: string;
  permissions?: string[] | null;
}

const lookupKey = (text: string | null | undefined) => (text ?? '').trim().toLowerCase();

/** Makes the local cashiers exactly `cashiers`: a cashier removed on the server disappears here. */
export async function upsertLocalCashiers(cashiers: readonly IncomingCashier[]): Promise<void> {
  await replaceRowsById({
    table: 'local_cashiers',
    columns: ['id', 'email', 'username', 'password_hash', 'user_json'],
    stampColumn: 'cached_at',
    rows: cashiers.map((c) => {
      const user: CashierUser = {
        id: c.id,
        email: c.email ?? null,
        username: c.username ?? null,
        fullName: c.fullName,
        role: c.role,
        authorizedBranchIds: c.authorizedBranchIds ?? [],
        ...(c.permissions ? { permissions: c.permissions } : {}),
      };
      const email = lookupKey(c.email);
      return [c.id, email === '' ? null : email, lookupKey(c.username), c.passwordHash, JSON.stringify(user)];
    }),
  });
}

export interface StoredCashier { id: string; passwordHash: string; user: CashierUser | null }

/**
 * The stored cashier whose e-mail or user name is `identifier` (case and surrounding
 * blanks ignored), e-mail first; null for none. A blank identifier matches nobody, not
 * even the cashiers stored without a user name.
 */
export async function findLocalCashier(identifier: string): Promise<StoredCashier | null> {
  const key = lookupKey(identifier);
  if (key === '') return null;
  const [row] = await select<{ id: string; password_hash: string; user_json: string }>(
    `SELECT id, password_hash, user_json FROM local_cashiers
     WHERE email = ? OR username = ?
     ORDER BY CASE WHEN email = ? THEN 0 ELSE 1 END LIMIT 1`,
    [key, key, key],
  );
  if (!row) return null;
  return { id: row.id, passwordHash: row.password_hash, user: parseObject(row.user_json) as CashierUser | null };
}

export async function countLocalCashiers(): Promise<number> {
  const [row] = await select<{ n: number }>('SELECT COUNT(*) AS n FROM local_cashiers');
  return row?.n ?? 0;
}

/** Makes the local supervisors exactly `supervisors`, never passing through an empty table. */
export async function upsertLocalSupervisors(supervisors: readonly IncomingSupervisor[]): Promise<void> {
  await replaceRowsById({
    table: 'local_supervisors',
    columns: ['id', 'full_name', 'pin_hash', 'permissions_json'],
    stampColumn: 'cached_at',
    rows: supervisors.map((s) => [s.id, s.fullName, s.pinHash, JSON.stringify(s.permissions ?? [])]),
  });
}

export interface StoredSupervisor { id: string; fullName: string; pinHash: string; permissions: string[] }

export async function listLocalSupervisors(): Promise<StoredSupervisor[]> {
  const rows = await select<{ id: string; full_name: string; pin_hash: string; permissions_json: string }>(
    'SELECT id, full_name, pin_hash, permissions_json FROM local_supervisors',
  );
  return rows.map((s) => ({ id: s.id, fullName: s.full_name, pinHash: s.pin_hash, permissions: parsePermissions(s.permissions_json) }));
}

export async function countLocalSupervisors(): Promise<number> {
  const [row] = await select<{ n: number }>('SELECT COUNT(*) AS n FROM local_supervisors');
  return row?.n ?? 0;
}

/** A JSON array of codes; non-text entries dropped, anything unreadable is no permission at all. */
function parsePermissions(json: string): string[] {
  try {
    const value: unknown = JSON.parse(json);
    return Array.isArray(value) ? value.filter((p): p is string => typeof p === 'string') : [];
  } catch {
    return [];
  }
}
