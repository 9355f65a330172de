// Voids of sales the till took: a registered sale voided on the server, the server's view
// of a sale by the till's client UUID, and the discard of a sale that never arrived (the
// server keeps it so the sale, if it comes later, is refused instead of registered). Also
// the branch's sales still without a fiscal document, for the till to invoice later.
import { catalogueOf } from './catalogue';
import { Failure, identifiedBody, ok, type RequestContext, type Reply, type Route } from './http';
import { createRecord, tillOf } from './records';
import { recordsOf } from './state';

const text = (x: unknown): string | null => (typeof x === 'string' && x.trim() ? x : typeof x === 'number' ? String(x) : null);

function saleByClientUuid(ctx: RequestContext, clientUuid: string): Record<string, unknown> | undefined {
  return recordsOf(ctx.state, 'sales').find((s) => s.clientUuid === clientUuid);
}

/** The sale's printed document: carried in its body (or its emitted documents), or attached afterwards. */
function documentOf(ctx: RequestContext, sale: Record<string, unknown>): string | null {
  const attached = recordsOf(ctx.state, 'saleDocuments').find((d) => d.saleId === sale.id);
  const emitted = (Array.isArray(sale.documents) ? (sale.documents as Record<string, unknown>[]) : [])
    .find((d) => d?.status === 'emitted' && text(d.documentNumber) !== null);
  return text(sale.fiscalDocumentNumber) ?? text(emitted?.documentNumber) ?? text(attached?.documentNumber) ?? text(attached?.fiscalNumber);
}

const num = (x: unknown): number => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
const VAT: Record<string, number> = { general: 0.16, reducida: 0.08, exento: 0 };

/** A sale as the till invoices it: its lines named and priced from the catalogue, unless the sale carries them. */
function pendingSale(ctx: RequestContext, sale: Record<string, unknown>): Record<string, unknown> {
  const products = catalogueOf(ctx.state).products;
  const rate = num(sale.exchangeRateUsdBs);
  const items = (Array.isArray(sale.items) ? (sale.items as Record<string, unknown>[]) : []).map((item) => {
    const product = products.get(String(item.productId)) ?? {};
    return {
      productId: item.productId,
      productName: item.productName ?? product.name ?? String(item.productId),
      unitPriceUsd: num(item.unitPriceUsd ?? product.priceUsd),
      discountPercent: num(item.discountPercent),
      quantity: num(item.quantity),
      vatRate: typeof item.vatRate === 'number' ? item.vatRate : VAT[String(product.taxType)] ?? 0,
    };
  });
  const payments = (Array.isArray(sale.payments) ? (sale.payments as Record<string, unknown>[]) : []).map((p) => ({
    paymentMethod: p.paymentMethod,
    amountUsd: num(p.amountUsd),
    amountBs: num(p.amountBs),
    isFx: ['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE'].includes(String(p.paymentMethod)),
  }));
  const known = typeof sale.customerId === 'string' ? catalogueOf(ctx.state).customers.get(sale.customerId) ?? recordsOf(ctx.state, 'customers').find((c) => c.id === sale.customerId) : undefined;
  const customer = sale.customer && typeof sale.customer === 'object'
    ? sale.customer
    : known ? { documentType: known.documentType, documentNumber: known.documentNumber, fullName: known.fullName } : null;
  const igtfBaseBs = num(sale.igtfBaseBs);
  return {
    id: sale.id,
    clientUuid: sale.clientUuid ?? null,
    provisionalNumber: sale.provisionalNumber ?? null,
    ticketNumber: sale.ticketNumber ?? null,
    totalUsd: num(sale.totalUsd),
    totalBs: num(sale.totalBs) || Math.round(num(sale.totalUsd) * rate * 100) / 100,
    customer,
    createdAt: sale.createdAt ?? sale.receivedAt ?? null,
    exchangeRateUsdBs: rate,
    priceRateUsdBs: num(sale.priceRateUsdBs) || null,
    items,
    payments,
    igtfAmountBs: num(sale.igtfAmountBs) || Math.round(igtfBaseBs * num(sale.igtfRate) * 100) / 100,
    igtfBaseBs,
  };
}

/** Every sale of the branch without a fiscal document, voided ones left out. */
function pendingFiscal(ctx: RequestContext): Reply {
  const branchId = ctx.query.get('branchId') || tillOf(ctx).branchId;
  const seeded = [...catalogueOf(ctx.state).tickets.values()].filter((t) => (t.type ?? 'sale') === 'sale');
  const data = [...seeded, ...recordsOf(ctx.state, 'sales')]
    .filter((s) => s.branchId === branchId && s.status !== 'voided' && documentOf(ctx, s) === null)
    .map((s) => pendingSale(ctx, s));
  return ok({ data });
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

/** Ahead of every "/v1/sales/tickets/:id" route, which would take "pending-fiscal" for an id. */
export const pendingFiscalRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/sales/tickets/pending-fiscal', access: 'terminal', handle: pendingFiscal },
];

export const saleVoidRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/sales/tickets/:id/void', access: 'terminal', handle: voidSale },
  { method: 'GET', pattern: '/v1/sales/tickets/por-caja/:clientUuid', access: 'terminal', handle: saleByTill },
  { method: 'POST', pattern: '/v1/sales/tickets/por-caja/:clientUuid/descartar', access: 'terminal', handle: discard },
];
