// Quotes: created at a till (its own number series per branch and year, idempotent by the
// key), read one by id with its status, which turns "converted" once a sale posted with its
// `quoteId`, and looked up by number for a till of another branch. The pulled list lives
// with the reference sets (reference.ts) and reads its rows through `quoteRows`.
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, nextNumber, tillOf } from './records';
import { recordsOf, type SimState } from './state';

type WireRecord = Record<string, unknown>;

const num = (x: unknown): number => {
  const value = typeof x === 'string' ? Number(x) : x;
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
};
const cents = (x: number): number => Math.round((x + Number.EPSILON) * 100) / 100;
const text = (x: unknown): string | null => (typeof x === 'string' && x.trim() ? x.trim() : null);

/** Every quote the back end holds: the seed's and the tills'. */
export function quoteRows(state: SimState): WireRecord[] {
  return [...(state.seed.reference?.quotes ?? []), ...recordsOf(state, 'quotes')];
}

/** The quote with its status as of now: "converted", with the sale, once a sale carried its id. */
export function quoteView(state: SimState, quote: WireRecord): WireRecord {
  const sale = recordsOf(state, 'sales').find((s) => s.quoteId === quote.id);
  if (!sale) return quote;
  const terminal = state.terminals.get(String(sale.terminalId ?? ''));
  return {
    ...quote,
    status: 'converted',
    convertedSale: { ticketNumber: sale.ticketNumber ?? null, provisionalNumber: sale.provisionalNumber ?? null, terminalCode: terminal?.code ?? null },
  };
}

/** True when the quote's number, recipient or document holds the text (any case). */
export function quoteMatches(quote: WireRecord, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  return [quote.quoteNumber, quote.provisionalNumber, quote.recipientName, quote.recipientDoc]
    .some((field) => typeof field === 'string' && field.toLowerCase().includes(needle));
}

function create(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la cotización', []);
  const lines = Array.isArray(body.lines) ? body.lines.filter((l): l is WireRecord => typeof l === 'object' && l !== null) : [];
  const branchId = text(body.branchId) ?? tillOf(ctx).branchId;
  const issueDate = new Date(Date.now() - 4 * 3600_000).toISOString().slice(0, 10);
  const year = issueDate.slice(0, 4);
  const quoteNumber = `COT-${year}-${String(nextNumber(ctx.state, `quotes|${branchId}|${year}`)).padStart(6, '0')}`;
  let total = 0;
  let tax = 0;
  const items = lines.map((line, index) => {
    const amount = cents(num(line.quantity) * num(line.unitPriceUsd) * (1 - num(line.discountPercent) / 100));
    const vat = num(line.vatRate);
    if (vat > 0) tax += amount - amount / (1 + vat);
    total += amount;
    return {
      id: `${quoteNumber}-${index + 1}`, productId: text(line.productId), sku: text(line.sku), description: String(line.description ?? ''),
      quantity: num(line.quantity), unitPriceUsd: num(line.unitPriceUsd), vatRate: vat, discountPercent: num(line.discountPercent), subtotalUsd: amount,
    };
  });
  const authorizer = text(body.discountAuthorizedByUserId);
  const { lines: _lines, ...rest } = body;
  const record = createRecord(ctx, 'quotes', rest, {
    branchId, quoteNumber, issueDate, items, status: 'issued', currency: 'USD', createdAt: new Date().toISOString(),
    totalUsd: cents(total), taxUsd: cents(tax), subtotalUsd: cents(cents(total) - cents(tax)),
    discountAuthorizedByName: authorizer ? (ctx.state.users.get(authorizer)?.fullName ?? null) : null,
    convertedSale: null,
  });
  return ok(record, 201);
}

function byId(ctx: RequestContext): Reply {
  const quote = quoteRows(ctx.state).find((q) => q.id === ctx.params.id);
  if (!quote) throw new Failure(404, 'Cotización no encontrada');
  return ok(quoteView(ctx.state, quote));
}

/** The quote with that number in any branch, with the branch's name; 404 when none. */
function byNumber(ctx: RequestContext): Reply {
  const number = (ctx.query.get('numero') ?? '').trim().toUpperCase();
  const quote = number ? quoteRows(ctx.state).find((q) => String(q.quoteNumber ?? '').toUpperCase() === number) : undefined;
  if (!quote) throw new Failure(404, 'Cotización no encontrada');
  const branch = ctx.state.branches.get(String(quote.branchId ?? ''));
  return ok({ ...quoteView(ctx.state, quote), branchName: branch?.name ?? null });
}

export const quoteRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/quotes', access: 'terminal', idempotent: true, handle: create },
  { method: 'GET', pattern: '/v1/quotes/sucursal', access: 'terminal', handle: byNumber },
  { method: 'GET', pattern: '/v1/quotes/:id', access: 'terminal', handle: byId },
];
