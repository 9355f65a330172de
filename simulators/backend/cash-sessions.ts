// Till shifts: opening (with the 409 that names the open shift), the current one,
// one shift with its movements, deposits and payouts, the X report, the close, and
// the till's last voucher numbers. The till's key alone is enough: a till uploads
// what it queued offline before anyone signs in again.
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

/** The count as the till declared it, and who authorised it. */
const countOf = (body: Record<string, unknown>) => ({
  cashierUserId: body.cashierUserId ?? null,
  closingDeclaredUsd: body.closingDeclaredUsd ?? null,
  closingDeclaredBs: body.closingDeclaredBs ?? null,
  declaredByMethod: body.declaredByMethod ?? null,
  cashDenominations: body.cashDenominations ?? [],
  notes: body.notes ?? null,
  authorizedByUserId: body.authorizedByUserId ?? null,
  authorizedAt: body.authorizedAt ?? null,
  clientClosedAt: body.clientClosedAt ?? null,
});

/**
 * The till's close keeps its count and its supervisor on the shift. A shift the office
 * already closed (closed without a till's close) keeps the till's count as a note beside
 * its own close, and says so; one a till closed already refuses a second close.
 */
function close(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el cierre de caja', []);
  const session = shiftOf(ctx);
  if (session.status !== 'open' && session.closing) throw new Failure(409, 'El turno ya está cerrado.');
  const closing = createRecord(ctx, 'cashCloses', body, { sessionId: session.id });
  if (session.status !== 'open') {
    const noted = Array.isArray(session.conteosAnotados) ? session.conteosAnotados : [];
    session.conteosAnotados = [...noted, { closing: closing.id, ...countOf(body) }];
    return ok({ ...session, cierreAnotadoAparte: true });
  }
  Object.assign(session, { status: 'closed', closedAt: new Date().toISOString(), closing: closing.id, ...countOf(body) });
  return ok(session);
}

const num = (x: unknown): number => {
  const n = typeof x === 'number' ? x : typeof x === 'string' ? Number(x) : NaN;
  return Number.isFinite(n) ? n : 0;
};

interface Movement {
  id: string; type: string; paymentMethod: string; amountUsd: number; amountBs: number; createdAt: string;
  clientUuid?: string; ticketClientUuid?: string; referenceType?: string; referenceId?: string;
}

const paymentsOf = (record: Record<string, unknown>, field: string): Record<string, unknown>[] =>
  Array.isArray(record[field]) ? (record[field] as Record<string, unknown>[]).filter((p) => typeof p === 'object' && p !== null) : [];

/**
 * What moved in the shift's drawer: deposits and payouts as sent (signed amounts),
 * each payment of its sales and each refund of its returns (refunds negative).
 */
function movementsOf(state: SimState, sessionId: string): Movement[] {
  const own = recordsOf(state, 'cashMovements').filter((m) => m.sessionId === sessionId).map((m): Movement => ({
    id: String(m.id), type: String(m.type), paymentMethod: String(m.paymentMethod ?? ''), amountUsd: num(m.amountUsd),
    amountBs: num(m.amountBs), createdAt: String(m.clientCreatedAt ?? m.receivedAt), clientUuid: String(m.clientUuid),
  }));
  const ofTickets = (kind: 'sales' | 'returns', field: string, type: string, sign: number) =>
    recordsOf(state, kind).filter((t) => t.cashSessionId === sessionId).flatMap((t) =>
      paymentsOf(t, field).map((p, i): Movement => ({
        id: `${String(t.id)}-${i + 1}`, type, paymentMethod: String(p.paymentMethod ?? ''), amountUsd: sign * num(p.amountUsd),
        amountBs: sign * num(p.amountBs), createdAt: String(t.receivedAt), ticketClientUuid: String(t.clientUuid),
        referenceType: kind === 'sales' ? 'sale_ticket' : 'return_ticket', referenceId: String(t.id),
      })));
  return [...own, ...ofTickets('sales', 'payments', 'sale', 1), ...ofTickets('returns', 'refunds', 'return', -1)];
}

function byId(ctx: RequestContext): Reply {
  const session = shiftOf(ctx);
  return ok({ ...session, movements: movementsOf(ctx.state, String(session.id)) });
}

const round = (x: number, places: number) => Math.round(x * 10 ** places) / 10 ** places;

/** Expected cash: the opening plus every cash movement of each currency. */
function xReport(ctx: RequestContext): Reply {
  const session = shiftOf(ctx);
  const movements = movementsOf(ctx.state, String(session.id));
  const sum = (type: string) => round(movements.filter((m) => m.type === type).reduce((a, m) => a + m.amountUsd, 0), 4);
  const byMethod: Record<string, { count: number; totalUsd: number; totalBs: number }> = {};
  for (const m of movements) {
    const slot = (byMethod[m.paymentMethod] ??= { count: 0, totalUsd: 0, totalBs: 0 });
    slot.count += 1;
    slot.totalUsd = round(slot.totalUsd + m.amountUsd, 4);
    slot.totalBs = round(slot.totalBs + m.amountBs, 2);
  }
  const openingUsd = num(session.openingAmountUsd);
  const openingBs = num(session.openingAmountBs);
  return ok({
    totals: {
      openingUsd, openingBs, salesUsd: sum('sale'), returnsUsd: -sum('return'), depositsUsd: sum('deposit'), payoutsUsd: -sum('payout'),
      receivablePaymentsUsd: 0, movementCount: movements.length,
      expectedUsd: round(openingUsd + (byMethod.EFECTIVO_USD?.totalUsd ?? 0), 4),
      expectedBs: round(openingBs + (byMethod.EFECTIVO_BS?.totalBs ?? 0), 2),
    },
    byMethod,
    generatedAt: new Date().toISOString(),
  });
}

/** The last voucher number of each kind the till's movements carried ("CAR-CAJA-1-000012" is 12). */
function movementNumbers(ctx: RequestContext): Reply {
  const terminalId = ctx.query.get('terminalId') || tillOf(ctx).id;
  const last = { deposit: 0, payout: 0 };
  for (const m of recordsOf(ctx.state, 'cashMovements')) {
    if (m.terminalId !== terminalId || (m.type !== 'deposit' && m.type !== 'payout')) continue;
    const n = Number(/(\d+)$/.exec(String(m.numero ?? ''))?.[1] ?? 0);
    last[m.type] = Math.max(last[m.type], n);
  }
  return ok(last);
}

export const cashSessionRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/cash-sessions/numeros-de-movimiento', access: 'terminal', handle: movementNumbers },
  { method: 'GET', pattern: '/v1/cash-sessions/:id/x-report', access: 'terminal', handle: xReport },
  { method: 'POST', pattern: '/v1/cash-sessions/open', access: 'terminal', idempotent: true, handle: open },
  { method: 'GET', pattern: '/v1/cash-sessions/current', access: 'terminal', handle: current },
  { method: 'POST', pattern: '/v1/cash-sessions/:id/movements', access: 'terminal', idempotent: true, handle: movement },
  { method: 'POST', pattern: '/v1/cash-sessions/:id/close', access: 'terminal', idempotent: true, handle: close },
  // After "current" and "numeros-de-movimiento": the first route that fits answers.
  { method: 'GET', pattern: '/v1/cash-sessions/:id', access: 'terminal', handle: byId },
];
