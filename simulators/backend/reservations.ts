// Goods set aside for a customer in a branch (kept as "reservations" records): listed by
// branch and status, created against what the target branch holds (its lots less what is
// already set aside there), cancelled, and closed by the sale that posts their id.
import { randomUUID } from 'node:crypto';
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { findRecord } from './records';
import { addRecord, recordsOf, type SimState } from './state';

const HOLD_MS = 24 * 60 * 60 * 1000;

const isActive = (r: Record<string, unknown>) => (r.status ?? 'active') === 'active';

/** Units of the product set aside in the branch by active reservations. */
export function reservedInBranch(state: SimState, productId: string, branchId: string): number {
  return recordsOf(state, 'reservations')
    .filter((r) => isActive(r) && r.productId === productId && r.branchId === branchId)
    .reduce((sum, r) => sum + (Number(r.quantity) || 0), 0);
}

/** Units of the product the branch can still hand out: its lots less its active reservations. */
export function availableInBranch(state: SimState, productId: string, branchId: string): number {
  const inLots = state.seed.lots
    .filter((l) => l.productId === productId && l.branchId === branchId)
    .reduce((sum, l) => sum + l.quantity, 0);
  return Math.max(0, inLots - reservedInBranch(state, productId, branchId));
}

function listReservations(ctx: RequestContext): Reply {
  const branchId = ctx.query.get('branchId');
  const status = ctx.query.get('status');
  const data = recordsOf(ctx.state, 'reservations')
    .filter((r) => (!branchId || r.branchId === branchId) && (!status || (r.status ?? 'active') === status));
  return ok({ data });
}

function createReservation(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la reserva', ['productId', 'branchId', 'quantity', 'customerName', 'customerDoc']);
  const productId = String(body.productId);
  const branchId = String(body.branchId);
  const quantity = Number(body.quantity);
  if (!Number.isFinite(quantity) || quantity <= 0) throw new Failure(422, 'La cantidad a reservar debe ser mayor que cero.');
  if (!ctx.state.branches.has(branchId)) throw new Failure(422, 'La sucursal de la reserva no existe.');
  const product = ctx.state.seed.products.find((p) => p.id === productId);
  if (!product) throw new Failure(422, 'El producto de la reserva no existe.');
  const available = availableInBranch(ctx.state, productId, branchId);
  if (quantity > available) throw new Failure(409, `Stock insuficiente en la sucursal: disponible ${available}.`);
  const now = Date.now();
  const record = {
    id: randomUUID(), productId, productName: product.name, branchId, quantity,
    sourceBranchId: typeof body.sourceBranchId === 'string' ? body.sourceBranchId : null,
    customerName: String(body.customerName).trim(), customerDoc: String(body.customerDoc).trim(),
    status: 'active', createdAt: new Date(now).toISOString(), expiresAt: new Date(now + HOLD_MS).toISOString(),
  };
  addRecord(ctx.state, 'reservations', record);
  return ok(record, 201);
}

function cancelReservation(ctx: RequestContext): Reply {
  const record = findRecord(ctx.state, 'reservations', ctx.params.id ?? '');
  if (!record) throw new Failure(404, 'Reserva no encontrada.');
  if (!isActive(record)) throw new Failure(409, 'La reserva ya no está activa.');
  record.status = 'cancelled';
  record.cancelledAt = new Date().toISOString();
  return ok(record);
}

/** A posted sale that names an active reservation closes it. */
export function closeReservationSold(state: SimState, reservationId: unknown, saleId: unknown): void {
  if (typeof reservationId !== 'string') return;
  const record = findRecord(state, 'reservations', reservationId);
  if (record && isActive(record)) Object.assign(record, { status: 'sold', saleId });
}

export const reservationRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/reservations', access: 'terminal', handle: listReservations },
  { method: 'POST', pattern: '/v1/reservations', access: 'terminal', handle: createReservation },
  { method: 'POST', pattern: '/v1/reservations/:id/cancel', access: 'terminal', handle: cancelReservation },
];
