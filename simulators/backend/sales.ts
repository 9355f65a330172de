// Sales and returns uploaded by the till (each under its client UUID as
// "Idempotency-Key"), and the invoice printed later for a sale already registered.
import { catalogueOf, changedSince, numberedPage } from './catalogue';
import { Failure, identifiedBody, ok, type RequestContext, type Route } from './http';
import { claimValidations } from './payment-validations';
import { dispenseSaleItems } from './prescriptions';
import { createRecord, nextNumber, tillOf } from './records';
import { closeReservationSold } from './reservations';
import { saleReturn } from './sale-returns';
import { discardedSale, pendingFiscalRoutes, saleVoidRoutes } from './sale-voids';
import { recordsOf, type SimState } from './state';

/** The till's series: sales and returns each numbered from 1 per till. */
function ticketNumber(ctx: RequestContext, kind: 'sales' | 'returns'): string {
  const terminal = tillOf(ctx);
  const n = nextNumber(ctx.state, `${kind}|${terminal.id}`);
  return `${kind === 'sales' ? 'V' : 'D'}-${terminal.code}-${String(n).padStart(8, '0')}`;
}

const num = (x: unknown): number => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
const cents = (x: number): number => Math.round(x * 100) / 100;

/**
 * A shift the server does not know: one this till never opened here while it has opened
 * others. A till with no shift on record is not checked, so fixtures that post sales
 * without opening one still work.
 */
function unknownShift(ctx: RequestContext, shiftId: unknown): boolean {
  const own = recordsOf(ctx.state, 'cashSessions').filter((s) => s.terminalId === tillOf(ctx).id);
  return own.length > 0 && !own.some((s) => s.id === shiftId);
}

/** The server's own figures of a sale, in dollars at the sale's rate; a figure the body carries stays. */
function saleFigures(body: Record<string, unknown>): Record<string, number> {
  const rate = num(body.exchangeRateUsdBs) || 1;
  const igtfAmountUsd = cents((num(body.igtfBaseBs) * num(body.igtfRate)) / rate);
  const goodsBs = num(body.subtotalExemptBs) + num(body.subtotalTaxableBs) + num(body.vatAmountBs);
  const figures: Record<string, number> = {
    totalUsd: cents(goodsBs / rate + igtfAmountUsd),
    changeUsd: num(body.changeUsdGiven),
    igtfAmountUsd,
    vatAmountUsd: cents(num(body.vatAmountBs) / rate),
  };
  return Object.fromEntries(Object.entries(figures).filter(([name]) => body[name] === undefined));
}

/** The bank validations a sale's payments carry: each may pay one sale only. */
const validationIdsOf = (body: Record<string, unknown>): string[] =>
  (Array.isArray(body.payments) ? body.payments : []).flatMap((p: unknown) => {
    const id = typeof p === 'object' && p !== null ? (p as { paymentValidationId?: unknown }).paymentValidationId : undefined;
    return typeof id === 'string' && id ? [id] : [];
  });

/** The sale's items as the server lists them: each with its id and the catalogue's name, code, price and VAT rate. */
function pricedItems(ctx: RequestContext, clientUuid: string, items: unknown): Record<string, unknown>[] {
  const products = catalogueOf(ctx.state).products;
  return (Array.isArray(items) ? items : []).map((raw: unknown, i) => {
    const item = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
    const product = products.get(String(item.productId));
    return {
      id: `${clientUuid}-i${i + 1}`,
      productSku: product?.internalCode ?? null,
      productName: product?.description ?? null,
      unitPriceUsd: num(product?.currentPriceUsd),
      vatRate: product?.taxType === 'general' ? 0.16 : 0,
      ...item,
    };
  });
}

function sale(ctx: RequestContext) {
  const body = identifiedBody(ctx, 'la venta', ['clientUuid']);
  if (unknownShift(ctx, body.cashSessionId)) {
    throw new Failure(422, `El turno de caja ${String(body.cashSessionId ?? '')} no existe en el servidor: la venta no se registra.`);
  }
  if (discardedSale(ctx, body.clientUuid)) throw new Failure(409, 'Esta venta se descartó en la caja: el servidor no la registra.');
  const refused = claimValidations(ctx.state, String(body.clientUuid), validationIdsOf(body));
  if (refused) throw refused;
  const record = createRecord(ctx, 'sales', body, {
    ...saleFigures(body),
    ticketNumber: ticketNumber(ctx, 'sales'),
    items: pricedItems(ctx, String(body.clientUuid), body.items),
    type: 'sale',
    status: 'finalized',
    createdAt: new Date().toISOString(),
  });
  dispenseSaleItems(ctx.state, record);
  closeReservationSold(ctx.state, body.reservationId, record.id);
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

/** For tests: how many sale records the server holds, and how many under each client UUID. */
export function saleTally(state: SimState): { count: number; perClientUuid: Record<string, number> } {
  const perClientUuid: Record<string, number> = {};
  const sales = recordsOf(state, 'sales');
  for (const s of sales) {
    const key = String(s.clientUuid);
    perClientUuid[key] = (perClientUuid[key] ?? 0) + 1;
  }
  return { count: sales.length, perClientUuid };
}

export const saleRoutes: Route[] = [
  ...pendingFiscalRoutes,
  { method: 'GET', pattern: '/v1/sales/tickets', access: 'terminal', handle: listTickets },
  { method: 'POST', pattern: '/v1/sales/tickets', access: 'terminal', idempotent: true, handle: sale },
  { method: 'POST', pattern: '/v1/sales/returns', access: 'terminal', idempotent: true, handle: saleReturn },
  { method: 'POST', pattern: '/v1/sales/tickets/:id/documents', access: 'terminal', idempotent: true, handle: attachDocument },
  ...saleVoidRoutes,
];
