// One tray per branch where a till leaves a parked sale for another till: the view each
// till gets, leaving, taking (the first till wins) and acknowledging a sale that went
// back to the till that left it (at the close of its shift, or after `horasEnLaBandeja`).
import { Failure, objectBody, ok, type Reply, type RequestContext, type Route } from './http';
import { tillOf } from './records';
import { recordsOf, type SimState } from './state';

type TrayStatus = 'waiting' | 'taken' | 'returned' | 'collected';

/** One sale in a branch's tray; `sale` is the body the leaving till sent. */
export interface TraySlot {
  id: string;
  branchId: string;
  fromTerminalId: string;
  /** The shift the sale was left under: its close sends the sale back. */
  cashSessionId: string | null;
  leftAt: string;
  status: TrayStatus;
  takenBy: string | null;
  takenByCashier: string | null;
  returnedAt: string | null;
  sale: Record<string, unknown>;
}

const slotsOf = (state: SimState): Map<string, TraySlot> => state.tray;

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);
const lines = (sale: Record<string, unknown>): Record<string, unknown>[] => {
  const venta = sale.venta as Record<string, unknown> | undefined;
  return Array.isArray(venta?.lines) ? (venta.lines as Record<string, unknown>[]) : [];
};

/** Waiting sales whose shift closed or whose time ran out go back to their till. */
function sendBackDue(state: SimState): void {
  const now = Date.now();
  const sessions = recordsOf(state, 'cashSessions');
  for (const slot of slotsOf(state).values()) {
    if (slot.status !== 'waiting') continue;
    const shift = slot.cashSessionId ? sessions.find((s) => s.id === slot.cashSessionId) : undefined;
    const expired = now - Date.parse(slot.leftAt) >= state.trayHours * 3_600_000;
    if (shift?.status === 'closed' || expired) {
      slot.status = 'returned';
      slot.returnedAt = new Date(now).toISOString();
    }
  }
}

/** The PIN authorisations a sale carries, read off its lines. */
function authorizationsOf(sale: Record<string, unknown>): Record<string, unknown>[] {
  const found: Record<string, unknown>[] = [];
  for (const line of lines(sale)) {
    const producto = text(line.name);
    if (text(line.quantityAuthorizedByUserId)) {
      found.push({ tipo: 'cantidad', detalle: text(line.quantityReason), producto, autorizadoPor: null, cuando: text(line.quantityAuthorizedAt) });
    }
    if (line.isControlled === true && text(line.authorizedByUserId)) {
      found.push({ tipo: 'controlado', detalle: null, producto, autorizadoPor: null, cuando: text(line.authorizedAt) });
    }
    if (typeof line.manualDiscount === 'number' && line.manualDiscount > 0) {
      const quoted = (text(line.discountReason) ?? '').startsWith('Precio cotizado');
      found.push({
        tipo: quoted ? 'cotizacion' : 'descuento', detalle: quoted ? text(line.discountReason) : `${Math.round(line.manualDiscount * 100)} %`,
        producto, autorizadoPor: text(line.discountAuthorizedByName), cuando: text(line.discountAuthorizedAt),
      });
    }
  }
  return found;
}

function entryOf(state: SimState, slot: TraySlot, viewer: string) {
  const s = slot.sale;
  return {
    id: slot.id,
    referencia: text(s.docRef),
    deEstaCaja: slot.fromTerminalId === viewer,
    caja: state.terminals.get(slot.fromTerminalId)?.name ?? null,
    dejadaPor: text(s.cashierName),
    dejadaAt: slot.leftAt,
    productos: typeof s.itemCount === 'number' ? s.itemCount : 0,
    cliente: text(s.customerName),
    autorizaciones: authorizationsOf(s),
    nota: text(s.nota),
    totalUsd: typeof s.totalUsd === 'number' ? s.totalUsd : 0,
  };
}

function view(ctx: RequestContext): Reply {
  const till = tillOf(ctx);
  sendBackDue(ctx.state);
  const mine = [...slotsOf(ctx.state).values()].filter((s) => s.branchId === till.branchId);
  return ok({
    enEspera: mine.filter((s) => s.status === 'waiting').map((s) => entryOf(ctx.state, s, till.id)),
    // Returned sales are not listed here: the till must keep them, not discard them as left.
    dejadasPorEstaCaja: mine.filter((s) => s.fromTerminalId === till.id && (s.status === 'waiting' || s.status === 'taken')).map((s) => s.id),
    devueltas: mine.filter((s) => s.fromTerminalId === till.id && s.status === 'returned').map((s) => ({
      id: s.id, venta: (s.sale.venta as unknown) ?? null, referencia: text(s.sale.docRef), parqueadaAt: text(s.sale.createdAt),
      vencidaAt: s.returnedAt, nota: text(s.sale.nota),
    })),
    tomadasPorEstaCaja: mine.filter((s) => s.takenBy === till.id).map((s) => s.id),
    horasEnLaBandeja: ctx.state.trayHours,
  });
}

function leave(ctx: RequestContext): Reply {
  const till = tillOf(ctx);
  const body = objectBody(ctx);
  const id = text(body.id);
  if (!id) throw new Failure(422, 'Falta id en la venta que se deja en la bandeja.');
  if (lines(body).length === 0) throw new Failure(422, 'La venta que se deja en la bandeja no tiene productos.');
  const venta = body.venta as Record<string, unknown>;
  if (Array.isArray(venta.payments) && venta.payments.length > 0) {
    throw new Failure(409, 'Una venta con cobros no se puede pasar a otra caja.');
  }
  const kept = slotsOf(ctx.state).get(id);
  if (kept && (kept.fromTerminalId !== till.id || kept.status === 'taken')) throw new Failure(409, 'Esa venta ya está en la bandeja.');
  const shift = recordsOf(ctx.state, 'cashSessions').find((s) => s.terminalId === till.id && s.status === 'open');
  slotsOf(ctx.state).set(id, {
    id, branchId: till.branchId, fromTerminalId: till.id, cashSessionId: typeof shift?.id === 'string' ? shift.id : null,
    leftAt: new Date().toISOString(), status: 'waiting', takenBy: null, takenByCashier: null, returnedAt: null, sale: body,
  });
  return ok({ id, estado: 'en_espera' }, 201);
}

function slotFor(ctx: RequestContext): TraySlot {
  const slot = slotsOf(ctx.state).get(ctx.params.id ?? '');
  if (!slot || slot.branchId !== tillOf(ctx).branchId) throw new Failure(404, 'La venta ya no está en la bandeja.');
  return slot;
}

function take(ctx: RequestContext): Reply {
  const till = tillOf(ctx);
  const body = ctx.body === undefined ? {} : objectBody(ctx);
  sendBackDue(ctx.state);
  const slot = slotFor(ctx);
  if (slot.status === 'taken' && slot.takenBy !== till.id) throw new Failure(409, 'Otra caja ya tomó esta venta.');
  if (slot.status === 'returned' || slot.status === 'collected') throw new Failure(409, 'La venta ya volvió a la caja que la dejó.');
  if (slot.status === 'waiting') {
    slot.status = 'taken';
    slot.takenBy = till.id;
    slot.takenByCashier = text(body.cajeroId);
  }
  return ok({ ...entryOf(ctx.state, slot, till.id), venta: slot.sale.venta ?? null });
}

function collect(ctx: RequestContext): Reply {
  const slot = slotFor(ctx);
  if (slot.fromTerminalId !== tillOf(ctx).id || (slot.status !== 'returned' && slot.status !== 'collected')) {
    throw new Failure(409, 'Esa venta no volvió a esta caja.');
  }
  slot.status = 'collected';
  return ok({ id: slot.id, estado: 'recogida' });
}

/** `POST /__control/bandeja {horasEnLaBandeja}`; `GET` lists every slot. */
export function handleTrayControl(state: SimState, method: string, body: Record<string, unknown>): Reply {
  if (method === 'GET') return ok([...slotsOf(state).values()]);
  const hours = body.horasEnLaBandeja;
  if (typeof hours !== 'number' || !(hours >= 0)) throw new Failure(400, 'horasEnLaBandeja must be a number of 0 or more');
  state.trayHours = hours;
  return ok({ horasEnLaBandeja: hours });
}

export const branchTrayRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/control-de-caja/bandeja', access: 'terminal', handle: view },
  { method: 'POST', pattern: '/v1/control-de-caja/bandeja', access: 'terminal', handle: leave },
  { method: 'POST', pattern: '/v1/control-de-caja/bandeja/:id/tomar', access: 'terminal', handle: take },
  { method: 'POST', pattern: '/v1/control-de-caja/bandeja/:id/recoger', access: 'terminal', handle: collect },
];
