// The cashier list the till keeps for offline sign-in: everyone who may sign in
// at the asking till (active, authorised for its branch or for all branches, and
// able to sell or an administrator), with the bcrypt hash of their password.
import { ok, type RequestContext, type Route } from './http';
import type { SimTerminal, SimUser } from './state';

export function maySignInAt(user: SimUser, branchId: string): boolean {
  if (!user.isActive) return false;
  if (user.authorizedBranchIds.length > 0 && !user.authorizedBranchIds.includes(branchId)) return false;
  return user.role === 'administrador' || user.permissions.includes('pos.sell');
}

function cashiers(ctx: RequestContext) {
  // The access check put the terminal there: this route needs a key.
  const branchId = (ctx.terminal as SimTerminal).branchId;
  const listed = [...ctx.state.users.values()].filter((u) => maySignInAt(u, branchId));
  return ok(
    listed.map((u) => ({
      id: u.id,
      email: u.email,
      username: u.username,
      fullName: u.fullName,
      role: { id: u.role, name: u.role },
      permissions: [...u.permissions],
      authorizedBranchIds: [...u.authorizedBranchIds],
      isActive: u.isActive,
      passwordHash: u.passwordHash,
    })),
  );
}

export const cashierRoutes: Route[] = [{ method: 'GET', pattern: '/v1/auth/cashiers', access: 'terminal', handle: cashiers }];
