// Till shifts, as far as the whole-server contract goes: opening one, and the 409
// with the open shift's UUID in its message when the terminal already has one.
import { randomUUID } from 'node:crypto';
import { Failure, objectBody, ok, type RequestContext, type Route } from './http';
import { addRecord, recordsOf, type SimTerminal, type SimUser } from './state';

function open(ctx: RequestContext) {
  const body = objectBody(ctx);
  const terminal = ctx.terminal as SimTerminal;
  const already = recordsOf(ctx.state, 'cashSessions').find((s) => s.terminalId === terminal.id && s.status === 'open');
  if (already) {
    throw new Failure(409, `La caja ya tiene una sesión abierta: ${String(already.id)}`);
  }
  const id = typeof body.id === 'string' && body.id ? body.id : randomUUID();
  const session = {
    ...body,
    id,
    terminalId: terminal.id,
    branchId: terminal.branchId,
    userId: (ctx.user as SimUser).id,
    status: 'open',
    openedAt: new Date().toISOString(),
  };
  addRecord(ctx.state, 'cashSessions', session);
  return ok(session, 201);
}

function current(ctx: RequestContext) {
  const terminal = ctx.terminal as SimTerminal;
  const session = recordsOf(ctx.state, 'cashSessions').find((s) => s.terminalId === terminal.id && s.status === 'open');
  if (!session) throw new Failure(404, 'Not Found');
  return ok(session);
}

export const cashSessionRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/cash-sessions/open', access: 'user', idempotent: true, handle: open },
  { method: 'GET', pattern: '/v1/cash-sessions/current', access: 'user', handle: current },
];
