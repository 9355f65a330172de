// The offline checks of a cashier's password and a supervisor's PIN against the bcrypt
// hashes kept on the till (rows read through page/local-db/staff.ts). Neither the clear
// text nor a hash ever reaches a log.
import bcrypt from 'bcryptjs';
import { findLocalCashier, listLocalSupervisors, type CashierUser } from '../local-db/staff';

export type PinCheck =
  | { valid: true; userId: string; fullName: string; permissions: string[] }
  | { valid: false; userId?: string; fullName?: string; insufficientPermission?: true };

const PIN_SHAPE = /^\d{4,6}$/;

/**
 * The cashier whose e-mail or user name is `identifier` (case and surrounding blanks
 * ignored) when `password` matches the stored hash; otherwise null. A blank
 * identifier never matches the cashiers stored without a user name.
 */
export async function verifyCashierLocally(
  identifier: string,
  password: string,
): Promise<{ user: CashierUser; cashierId: string } | null> {
  if (typeof password !== 'string') return null;
  const row = await findLocalCashier(identifier);
  if (!row || !(await matchesHash(password, row.passwordHash, `cajero ${row.id}`))) return null;
  return row.user ? { user: row.user, cashierId: row.id } : null;
}

/**
 * Checks a PIN against every stored supervisor until one matches and holds
 * `requiredPermission` (when given). A PIN that is not 4 to 6 digits is refused
 * before the table is read. The cost grows with the number of supervisors.
 */
export async function verifyPinLocally(pin: string, requiredPermission?: string): Promise<PinCheck> {
  if (typeof pin !== 'string' || !PIN_SHAPE.test(pin)) return { valid: false };
  const supervisors = await listLocalSupervisors();
  let lacking: { userId: string; fullName: string } | null = null;
  for (const s of supervisors) {
    if (!(await matchesHash(pin, s.pinHash, `supervisor ${s.id}`))) continue;
    if (requiredPermission && !s.permissions.includes(requiredPermission)) {
      lacking ??= { userId: s.id, fullName: s.fullName };
      continue;
    }
    return { valid: true, userId: s.id, fullName: s.fullName, permissions: s.permissions };
  }
  return lacking ? { valid: false, ...lacking, insufficientPermission: true } : { valid: false };
}

/** A stored hash bcrypt cannot read counts as no match; the log names whose, never the hash. */
async function matchesHash(clear: string, hash: string, owner: string): Promise<boolean> {
  try {
    return await bcrypt.compare(clear, hash);
  } catch {
    console.warn('[sesion]', `hash guardado ilegible para ${owner}`);
    return false;
  }
}
