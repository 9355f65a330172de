// Voids of sales the till took: a registered sale voided on the server, the server's view
// of a sale by the till's client UUID, and the discard of a sale that never arrived (the
// server keeps it so the sale, if it comes later, is refused instead of registered).
import { Failure, identifiedBody, ok, type RequestContext, type Reply, type Route } from './http';
import { createRecord } from './records';
import { recordsOf } from './state';

const text = (x: unknown): string | null => (typeof x === 'string' && x.trim() ? x : typeof x === 'number' ? String(x) : null);

function saleByClientUuid(ctx: RequestContext, clientUuid: string): Record<string, unknown> | undefined {
  return recordsOf(ctx.state, 'sales').find((s) => s.clientUuid === clientUuid);
}

/** The sale's printed document: carried in its body, or attached afterwards. */
function documentOf(ctx: RequestContext, sale: Record<string, unknown>): string | null {
  const attached = recordsOf(ctx.state, 'saleDocuments').find((d) => d.saleId === sale.id);
  return text(sale.fiscalDocumentNumber) ?? text(attached?.documentNumber) ?? text(attached?.fiscalNumber);
}

/** A discard the till asked for under this client UUID; a sale posted after it is refused. */
export function discardedSale(ctx: RequestContext, clientUuid: unknown): boolean {
  return recordsOf(ctx.state, 'saleDiscards').some((d) => d.clientUuid === clientUuid);
}

function registered(ctx: RequestContext, sale: Record<string, unknown>): Reply {
  const documentoFiscal = documentOf(ctx, sale);
  return ok({
    estado: 'registrada',
    venta: { id: sale.id, ticketNumber: sale.ticketNumber ?? null, status: sale.status, conFactura: documentoFiscal !== null, documentoFiscal },
  });
}

function voidSale(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la anulación', ['reason']);
  if (String(body.reason).trim().length < 5) throw new Failure(422, 'El motivo de la anulación lleva al menos 5 caracteres.');
  const sale = recordsOf(ctx.state, 'sales').find((s) => s.id === ctx.params.id);
  if (!sale) throw new Failure(404, 'Venta no encontrada.');
  const documentoFiscal = documentOf(ctx, sale);
  if (documentoFiscal) throw new Failure(409, `La venta tiene la factura N.º ${documentoFiscal} impresa: se reversa con una devolución.`);
  if (sale.status !== 'voided') {
    createRecord(ctx, 'saleVoids', body, { saleId: sale.id });
    sale.status = 'voided';
  }
  return ok(sale);
}

function saleByTill(ctx: RequestContext): Reply {
  const clientUuid = ctx.params.clientUuid ?? '';
  const sale = saleByClientUuid(ctx, clientUuid);
  if (sale) return registered(ctx, sale);
  return ok({ estado: discardedSale(ctx, clientUuid) ? 'descartada' : 'desconocida', venta: null });
}

function discard(ctx: RequestContext): Reply {
  const clientUuid = ctx.params.clientUuid ?? '';
  const body = identifiedBody(ctx, 'el descarte', []);
  const sale = saleByClientUuid(ctx, clientUuid);
  if (sale) return registered(ctx, sale);
  if (!discardedSale(ctx, clientUuid)) createRecord(ctx, 'saleDiscards', body, { clientUuid });
  return ok({ estado: 'descartada', venta: null });
}

export const saleVoidRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/sales/tickets/:id/void', access: 'terminal', handle: voidSale },
  { method: 'GET', pattern: '/v1/sales/tickets/por-caja/:clientUuid', access: 'terminal', handle: saleByTill },
  { method: 'POST', pattern: '/v1/sales/tickets/por-caja/:clientUuid/descartar', access: 'terminal', handle: discard },
];
