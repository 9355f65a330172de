// The one access check of every route: the terminal key ("X-Terminal-Api-Key")
// and, where a user is needed, a live bearer token. Handlers never repeat it.
import type { IncomingMessage } from 'node:http';
import { Failure, type Access, type RequestContext } from './http';
import { terminalByKey } from './state';

// The real server's texts: the till reads "desactivada" as a deactivated till and
// "api key" as a key it no longer knows (then it looks again before unpairing).
export const MISSING_KEY = 'Missing terminal API key';
export const UNKNOWN_KEY = 'Invalid API key';
export const TERMINAL_OFF = 'Terminal desactivada';
export const UNAUTHORIZED = 'Unauthorized';

export function checkAccess(ctx: RequestContext, access: Access): void {
  if (access === 'open') return;
  const key = headerText(ctx.req, 'x-terminal-api-key');
  if (!key) throw new Failure(401, MISSING_KEY);
  const terminal = terminalByKey(ctx.state, key);
  if (!terminal) throw new Failure(401, UNKNOWN_KEY);
  if (!terminal.isActive) throw new Failure(401, TERMINAL_OFF);
  ctx.terminal = terminal;

  const token = bearerToken(ctx.req);
  const grant = token ? ctx.state.accessTokens.get(token) : undefined;
  const user = grant && grant.expiresAt > Date.now() ? ctx.state.users.get(grant.userId) : undefined;
  if (user?.isActive) ctx.user = user;
  if (access === 'user' && !ctx.user) throw new Failure(401, UNAUTHORIZED);
}

export function headerText(req: IncomingMessage, name: string): string | undefined {
  const value = req.headers[name];
  const text = Array.isArray(value) ? value[0] : value;
  return text?.trim() || undefined;
}

export function bearerToken(req: IncomingMessage): string | undefined {
  const match = /^Bearer\s+(\S+)$/i.exec(headerText(req, 'authorization') ?? '');
  return match?.[1];
}
