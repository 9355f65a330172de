// Sales and returns uploaded by the till (each under its client UUID as
// "Idempotency-Key"), and the invoice printed later for a sale already registered.
import { catalogueOf, changedSince, numberedPage } from './catalogue';
import { identifiedBody, ok, type RequestContext, type Route } from './http';
import { createRecord, nextNumber, tillOf } from './records';
import { recordsOf } from './state';

/** The till's series: sales and returns each numbered from 1 per till. */
function ticketNumber(ctx: RequestContext, kind: 'sales' | 'returns'): string {
  const terminal = tillOf(ctx);
  const n = nextNumber(ctx.state, `${kind}|${terminal.id}`);
  return `${kind === 'sales' ? 'V' : 'D'}-${terminal.code}-${String(n).padStart(8, '0')}`;
}

function sale(ctx: RequestContext) {
  const body = identifiedBody(ctx, 'la venta', ['clientUuid']);
  const record = createRecord(ctx, 'sales', body, { ticketNumber: ticketNumber(ctx, 'sales'), type: 'sale', status: 'finalized' });
  return ok(record, 201);
}

function saleReturn(ctx: RequestContext) {
  const body = identifiedBody(ctx, 'la devolución', ['clientUuid']);
  const record = createRecord(ctx, 'returns', body, { ticketNumber: ticketNumber(ctx, 'returns'), type: 'return', status: 'finalized' });
  return ok(record, 201);
}

/** The fiscal document of a sale invoiced after it was registered. */
function attachDocument(ctx: RequestContext) {
  const record = createRecord(ctx, 'saleDocuments', identifiedBody(ctx, 'la factura de la venta', []), { saleId: ctx.params.id });
  return ok(record, 201);
}

/** The branch's tickets since `from`: the seeded ones and the sales and returns tills uploaded. */
function listTickets(ctx: RequestContext) {
  const branchId = ctx.query.get('branchId') || tillOf(ctx).branchId;
  const from = Date.parse(ctx.query.get('from') ?? '');
  const uploaded = [...recordsOf(ctx.state, 'sales'), ...recordsOf(ctx.state, 'returns')]
    .map((r) => ({ ...r, createdAt: r.createdAt ?? r.receivedAt, updatedAt: r.receivedAt }));
  const rows = changedSince([...catalogueOf(ctx.state).tickets.values(), ...uploaded], ctx.query.get('updatedSince'))
    .filter((t) => t.branchId === branchId && (!Number.isFinite(from) || Date.parse(String(t.createdAt)) >= from));
  return numberedPage(ctx, rows);
}

export const saleRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/sales/tickets', access: 'terminal', handle: listTickets },
  { method: 'POST', pattern: '/v1/sales/tickets', access: 'terminal', idempotent: true, handle: sale },
  { method: 'POST', pattern: '/v1/sales/returns', access: 'terminal', idempotent: true, handle: saleReturn },
  { method: 'POST', pattern: '/v1/sales/tickets/:id/documents', access: 'terminal', idempotent: true, handle: attachDocument },
];
