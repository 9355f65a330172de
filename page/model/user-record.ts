// Pure rules over a user record, whether it came from the back end or from a cashier
// stored on the till: its role's name, and who may use the counter.
import { objectOrNothing } from './stored-json';

/** The role's name whether it came as `{name}` (back end) or as plain text (local cashier). */
export function roleName(role: unknown): string | null {
  if (typeof role === 'string') return role || null;
  const record = objectOrNothing(role);
  if (record) return typeof record.name === 'string' && record.name !== '' ? record.name : null;
  return null;
}

/**
 * Who may use the counter, online and offline alike: an administrator, or a user whose
 * permissions include "pos.sell". Permissions that are absent grant nothing.
 */
export function mayUseTheCounter(user: { role?: { name: string } | null; permissions?: readonly string[] }): boolean {
  return user.role?.name === 'administrador' || (user.permissions ?? []).includes('pos.sell');
}

/** Who may open the till's shift: an administrator, a user without a permission list, or "cash.open". */
export function mayOpenTheTill(user: { role?: { name: string } | null; permissions?: readonly string[] | null }): boolean {
  return user.role?.name === 'administrador' || !user.permissions || user.permissions.includes('cash.open');
}
