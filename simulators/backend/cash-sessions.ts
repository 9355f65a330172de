// Till shifts: opening (with the 409 that names the open shift), the current one,
// deposits and payouts, and the close. The till's key alone is enough: a till
// uploads what it queued offline before anyone signs in again.
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, findRecord, tillOf } from './records';
import { recordsOf, type SimState } from './state';

const openShiftOf = (state: SimState, terminalId: string) =>
  recordsOf(state, 'cashSessions').find((s) => s.terminalId === terminalId && s.status === 'open');

/** An instant the till sent, as ISO; none when absent or unreadable. */
function isoTime(value: unknown): string | undefined {
  if (typeof value !== 'string' || value === '') return undefined;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? undefined : new Date(ms).toISOString();
}

function open(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la apertura', []);
  const terminal = tillOf(ctx);
  const already = openShiftOf(ctx.state, terminal.id);
  if (already) {
    return {
      status: 409,
      body: { message: `La caja ya tiene una sesión abierta: ${String(already.id)}`, id: already.id, openedAt: already.openedAt },
    };
  }
  const session = createRecord(ctx, 'cashSessions', body, {
    ...(typeof body.id === 'string' && body.id ? { id: body.id } : {}),
    terminalId: terminal.id,
    branchId: terminal.branchId,
    userId: ctx.user?.id ?? body.cashierUserId ?? null,
    status: 'open',
    // An opening made offline keeps the till's time: it is when the shift began.
    openedAt: isoTime(body.clientOpenedAt) ?? new Date().toISOString(),
  });
  return ok(session, 201);
}

/** The open shift of the till named by `terminalId`, else of the till of the key. */
function current(ctx: RequestContext): Reply {
  const terminalId = ctx.query.get('terminalId') || tillOf(ctx).id;
  const session = openShiftOf(ctx.state, terminalId);
  if (!session) throw new Failure(404, 'Not Found');
  return ok(session);
}

function shiftOf(ctx: RequestContext): Record<string, unknown> {
  const session = findRecord(ctx.state, 'cashSessions', ctx.params.id ?? '');
  if (!session) throw new Failure(404, 'El turno no existe en el servidor.');
  return session;
}

function movement(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el movimiento de caja', ['clientUuid']);
  const session = shiftOf(ctx);
  if (session.status !== 'open') throw new Failure(409, 'El turno ya está cerrado: no admite movimientos.');
  return ok(createRecord(ctx, 'cashMovements', body, { sessionId: session.id }), 201);
}

function close(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el cierre de caja', []);
  const session = shiftOf(ctx);
  if (session.status !== 'open') throw new Failure(409, 'El turno ya está cerrado.');
  const closing = createRecord(ctx, 'cashCloses', body, { sessionId: session.id });
  Object.assign(session, { status: 'closed', closedAt: new Date().toISOString(), closing: closing.id });
  return ok(session);
}

export const cashSessionRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/cash-sessions/open', access: 'terminal', idempotent: true, handle: open },
  { method: 'GET', pattern: '/v1/cash-sessions/current', access: 'terminal', handle: current },
  { method: 'POST', pattern: '/v1/cash-sessions/:id/movements', access: 'terminal', idempotent: true, handle: movement },
  { method: 'POST', pattern: '/v1/cash-sessions/:id/close', access: 'terminal', idempotent: true, handle: close },
];
