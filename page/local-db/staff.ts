// Offline copies of cashiers and supervisors and the offline checks of passwords and
// PINs against the bcrypt hashes the back end sends. No clear password or PIN is
// ever stored, and none of them, nor any hash, is ever logged.
import bcrypt from 'bcryptjs';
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

export type PinCheck =
  | { valid: true; userId: string; fullName: string; permissions: string[] }
  | { valid: false; userId?: string; fullName?: string; insufficientPermission?: true };

const PIN_SHAPE = /^\d{4,6}$/;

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

/**
 * The cashier whose e-mail or user name is `identifier` (case and surrounding blanks
 * ignored) when `password` matches the stored hash; otherwise null. A blank
 * identifier never matches the cashiers stored without a user name.
 */
export async function verifyCashierLocally(
  identifier: string,
  password: string,
): Promise<{ user: CashierUser; cashierId: string } | null> {
  const key = lookupKey(identifier);
  if (key === '' || typeof password !== 'string') return null;
  const [row] = await select<{ id: string; password_hash: string; user_json: string }>(
    `SELECT id, password_hash, user_json FROM local_cashiers
     WHERE email = ? OR username = ?
     ORDER BY CASE WHEN email = ? THEN 0 ELSE 1 END LIMIT 1`,
    [key, key, key],
  );
  if (!row || !(await matchesHash(password, row.password_hash, `cajero ${row.id}`))) return null;
  const user = parseObject(row.user_json);
  return user ? { user: user as unknown as CashierUser, cashierId: row.id } : null;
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

/**
 * Checks a PIN against every stored supervisor until one matches and holds
 * `requiredPermission` (when given). A PIN that is not 4 to 6 digits is refused
 * before the table is read. The cost grows with the number of supervisors.
 */
export async function verifyPinLocally(pin: string, requiredPermission?: string): Promise<PinCheck> {
  if (typeof pin !== 'string' || !PIN_SHAPE.test(pin)) return { valid: false };
  const supervisors = await select<{ id: string; full_name: string; pin_hash: string; permissions_json: string }>(
    'SELECT id, full_name, pin_hash, permissions_json FROM local_supervisors',
  );
  let lacking: { userId: string; fullName: string } | null = null;
  for (const s of supervisors) {
    if (!(await matchesHash(pin, s.pin_hash, `supervisor ${s.id}`))) continue;
    const permissions = parsePermissions(s.permissions_json);
    if (requiredPermission && !permissions.includes(requiredPermission)) {
      lacking ??= { userId: s.id, fullName: s.full_name };
      continue;
    }
    return { valid: true, userId: s.id, fullName: s.full_name, permissions };
  }
  return lacking ? { valid: false, ...lacking, insufficientPermission: true } : { valid: false };
}

export async function countLocalSupervisors(): Promise<number> {
  const [row] = await select<{ n: number }>('SELECT COUNT(*) AS n FROM local_supervisors');
  return row?.n ?? 0;
}

/** A stored hash bcrypt cannot read counts as no match; the log names whose, never the hash. */
async function matchesHash(clear: string, hash: string, owner: string): Promise<boolean> {
  try {
    return await bcrypt.compare(clear, hash);
  } catch {
    console.warn('[local-db]', `hash guardado ilegible para ${owner}`);
    return false;
  }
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
