// Returns uploaded by the till (under their client UUID as "Idempotency-Key"): a return
// may take back only what its sale still has unreturned, and a store-credit refund gets
// its voucher code. Written from what the till expects, not from its code.
import { randomBytes } from 'node:crypto';
import { catalogueOf, type WireRow } from './catalogue';
import { Failure, identifiedBody, ok, type RequestContext } from './http';
import { createRecord, nextNumber, tillOf } from './records';
import { recordsOf, type SimState } from './state';

type Row = Record<string, unknown>;
const str = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const num = (x: unknown): number => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v.filter((x) => typeof x === 'object' && x !== null) as Row[]) : []);

/** The returned sale: a seeded or added ticket, or one a till uploaded (by server id or client UUID). */
function saleOf(state: SimState, ref: { id: string | null; clientUuid: string | null }): WireRow | null {
  const all: WireRow[] = [...catalogueOf(state).tickets.values(), ...(recordsOf(state, 'sales') as WireRow[])];
  const wanted = [ref.id, ref.clientUuid].filter((x): x is string => x !== null);
  return all.find((t) => wanted.includes(String(t.id)) || wanted.includes(String(t.clientUuid ?? ''))) ?? null;
}

/** The item of the sale a returned line points at: by its item id, else by product. */
const itemKey = (line: Row): string | null => str(line.saleTicketItemId) ?? str(line.productId);

/** Quantity returned per sale item (or product) by the returns already held for this sale. */
function returnedBefore(state: SimState, sale: WireRow): Map<string, number> {
  const ids = new Set([String(sale.id), String(sale.clientUuid ?? '')]);
  const taken = new Map<string, number>();
  for (const r of recordsOf(state, 'returns')) {
    if (!ids.has(String(r.referenceTicketId ?? '')) && !ids.has(String(r.referenceClientUuid ?? ''))) continue;
    for (const line of rows(r.items)) {
      const key = itemKey(line);
      if (key) taken.set(key, (taken.get(key) ?? 0) + num(line.quantity));
    }
  }
  return taken;
}

/** Refuses (422) a line beyond what its sale still has unreturned; a sale unknown here is not checked. */
function checkQuantities(state: SimState, body: Row): void {
  const sale = saleOf(state, { id: str(body.referenceTicketId), clientUuid: str(body.referenceClientUuid) });
  if (!sale) return;
  const soldItems = rows(sale.items);
  const taken = returnedBefore(state, sale);
  const asked = new Map<string, number>();
  for (const line of rows(body.items)) {
    const key = itemKey(line);
    if (key) asked.set(key, (asked.get(key) ?? 0) + num(line.quantity));
  }
  for (const [key, quantity] of asked) {
    const sold = soldItems.filter((i) => String(i.id) === key || i.productId === key).reduce((s, i) => s + num(i.quantity), 0);
    const left = Math.round((sold - (taken.get(key) ?? 0)) * 1000) / 1000;
    if (quantity > left + 1e-9) {
      const name = str(soldItems.find((i) => String(i.id) === key || i.productId === key)?.productName) ?? key;
      throw new Failure(422, `La cantidad a devolver de ${name} (${quantity}) supera lo que queda sin devolver (${Math.max(0, left)}).`);
    }
  }
}

/** One voucher per store-credit refund, with a code the customer presents. */
const vouchersOf = (body: Row): Row[] =>
  rows(body.refunds)
    .filter((r) => r.paymentMethod === 'CREDITO_FAVOR' && num(r.amountUsd) > 0)
    .map((r) => ({ code: `VALE-${randomBytes(4).toString('hex').toUpperCase()}`, amountUsd: num(r.amountUsd) }));

export function saleReturn(ctx: RequestContext) {
  const body = identifiedBody(ctx, 'la devolución', ['clientUuid']);
  checkQuantities(ctx.state, body);
  const terminal = tillOf(ctx);
  const n = nextNumber(ctx.state, `returns|${terminal.id}`);
  const refundsUsd = Math.round(rows(body.refunds).reduce((s, r) => s + Math.abs(num(r.amountUsd)), 0) * 100) / 100;
  const record = createRecord(ctx, 'returns', body, {
    ticketNumber: `D-${terminal.code}-${String(n).padStart(8, '0')}`,
    type: 'return',
    status: 'finalized',
    totalUsd: refundsUsd,
    createdAt: new Date().toISOString(),
    fiscalDocumentNumber: str((body.emittedNote as Row | undefined)?.documentNumber),
    items: rows(body.items).map((line, i) => ({ ...line, id: `${String(body.clientUuid)}-${i}`, referenceItemId: str(line.saleTicketItemId) })),
    storeCreditVouchers: vouchersOf(body),
  });
  return ok(record, 201);
}
