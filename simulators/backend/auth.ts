// Sign-in, the signed-in user, token refresh and sign-out. Access tokens expire
// (`accessTokenMs`); refresh tokens rotate, so a second refresh with a spent one
// fails the way the real server's does.
import bcrypt from 'bcryptjs';
import { bearerToken } from './access';
import { Failure, objectBody, ok, textField, type RequestContext, type Route } from './http';
import { REFRESH_TOKEN_MS, newSecret, type SimState, type SimUser } from './state';

export function userRecord(user: SimUser) {
  return {
    id: user.id,
    username: user.username,
    email: user.email,
    fullName: user.fullName,
    role: { id: user.role, name: user.role },
    permissions: [...user.permissions],
    authorizedBranchIds: [...user.authorizedBranchIds],
    isActive: user.isActive,
  };
}

function grantTokens(state: SimState, userId: string) {
  const token = newSecret();
  const refreshToken = newSecret();
  const tokenExpires = Date.now() + state.accessTokenMs;
  state.accessTokens.set(token, { userId, expiresAt: tokenExpires });
  state.refreshTokens.set(refreshToken, { userId, expiresAt: Date.now() + REFRESH_TOKEN_MS });
  return { token, refreshToken, tokenExpires };
}

async function login(ctx: RequestContext) {
  const body = objectBody(ctx);
  const identifier = textField(body, 'email').trim().toLowerCase();
  const password = typeof body.password === 'string' ? body.password : '';
  const user = [...ctx.state.users.values()].find(
    (u) => u.email.toLowerCase() === identifier || u.username.toLowerCase() === identifier,
  );
  if (!user) throw new Failure(422, 'Unprocessable Entity', { email: 'userNotFound' });
  if (!(await bcrypt.compare(password, user.passwordHash))) {
    throw new Failure(422, 'Unprocessable Entity', { password: 'invalidCredentials' });
  }
  if (!user.isActive) throw new Failure(422, 'Unprocessable Entity', { email: 'userInactive' });
  const branchId = typeof body.branchId === 'string' ? body.branchId : '';
  if (branchId && user.authorizedBranchIds.length > 0 && !user.authorizedBranchIds.includes(branchId)) {
    throw new Failure(403, 'No tiene autorización para iniciar sesión en esta sucursal.');
  }
  return ok({ ...grantTokens(ctx.state, user.id), user: userRecord(user) });
}

function refresh(ctx: RequestContext) {
  const presented = bearerToken(ctx.req);
  const grant = presented ? ctx.state.refreshTokens.get(presented) : undefined;
  if (!presented || !grant || grant.expiresAt <= Date.now()) throw new Failure(401, 'Unauthorized');
  const user = ctx.state.users.get(grant.userId);
  if (!user?.isActive) throw new Failure(401, 'Unauthorized');
  ctx.state.refreshTokens.delete(presented);
  return ok(grantTokens(ctx.state, user.id));
}

function me(ctx: RequestContext) {
  // The access check put the user there: this route needs one.
  return ok(userRecord(ctx.user as SimUser));
}

function logout(ctx: RequestContext) {
  const token = bearerToken(ctx.req);
  if (token) ctx.state.accessTokens.delete(token);
  return { status: 204 };
}

export const authRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/auth/email/login', access: 'terminal', handle: login },
  // The till refreshes outside its client, without the terminal key: the refresh
  // token in the bearer is the credential, checked by the handler.
  { method: 'POST', pattern: '/v1/auth/refresh', access: 'open', handle: refresh },
  { method: 'GET', pattern: '/v1/auth/me', access: 'user', handle: me },
  { method: 'POST', pattern: '/v1/auth/logout', access: 'terminal', handle: logout },
];
