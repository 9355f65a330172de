// Sales and returns uploaded by the till (each under its client UUID as
// "Idempotency-Key"), and the invoice printed later for a sale already registered.
import { identifiedBody, ok, type RequestContext, type Route } from './http';
import { createRecord, nextNumber, tillOf } from './records';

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

export const saleRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/sales/tickets', access: 'terminal', idempotent: true, handle: sale },
  { method: 'POST', pattern: '/v1/sales/returns', access: 'terminal', idempotent: true, handle: saleReturn },
  { method: 'POST', pattern: '/v1/sales/tickets/:id/documents', access: 'terminal', idempotent: true, handle: attachDocument },
];
