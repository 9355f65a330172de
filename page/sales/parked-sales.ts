// Parked sales: the stored form of a sale the cashier put aside (F8) and its reading
// back, the measures the parked list shows, and the money held in parked payments.
// No React here; the hooks are in use-parked-sales.ts.
import { z } from 'zod';
import { listClosedBatchChargeIds } from '../local-db/card-journal';
import { listSuspendedTickets, type SuspendedTicketInput } from '../local-db/parked-sales';
import { parseSqliteUtc } from '../local-db/sqlite-time';
import { roundCents } from '../model/money';
import { isQuoteExpired } from '../model/quotes';
import { compactDocument } from './customer-document';

/** From this age a parked sale is marked old. */
export const PARKED_OLD_MINUTES = 240;
const CASH_METHODS: ReadonlySet<string> = new Set(['EFECTIVO_USD', 'EFECTIVO_EUR', 'EFECTIVO_BS']);

/** What is read of a cart line here; the cart's line carries more, stored as it is. */
export interface ParkedLine {
  unitPrice: number;
  quantity: number;
  discount?: number;
}

/** What is read of a payment here. */
export interface ParkedPayment {
  method: string;
  amountUSD: number;
  terminalChargeId?: string | null;
}

export interface ParkedCustomer {
  doc: string;
  name: string;
}

export interface QuotedProductPrice {
  discountPercent: number;
  unitPriceUsd: number;
}

/** A loaded quote's prices; `byProduct` is keyed by product id. */
export interface QuotedPricing {
  quoteId: string | null;
  quoteNumber: string | null;
  byProduct: Map<string, QuotedProductPrice>;
  expired: boolean;
  usadaEn: string | null;
  authorizedByName: string | null;
  authorizedByUserId: string | null;
  /** The quote's last valid day, so that a quote kept overnight is judged again. */
  validUntil?: string | null;
}

/** The same, fit for JSON: the map as a list of pairs. */
export type SerializedQuotedPricing = Omit<QuotedPricing, 'byProduct'> & { byProduct: [string, QuotedProductPrice][] };

export interface SuspendedTicketContext {
  identidad?: unknown;
  quotedPricing?: SerializedQuotedPricing | null;
  reservationId?: string | null;
  volvioDeLaBandeja?: { at: string; nota: string } | null;
}

/** A parked sale as the cart holds it. */
export interface SuspendedTicket<
  Line extends ParkedLine = ParkedLine,
  Pay extends ParkedPayment = ParkedPayment,
  Customer extends ParkedCustomer = ParkedCustomer,
> {
  id: string;
  docRef: string;
  /** Milliseconds since 1970. */
  createdAt: number;
  customer: Customer | null;
  lines: Line[];
  payments: Pay[];
  context: SuspendedTicketContext | null;
}

export interface ParkedMoney {
  /** Parked sales with at least one payment. */
  ticketCount: number;
  totalUsd: number;
  cashUsd: number;
  /** Non-cash payments charged on a card terminal. */
  cardUsd: number;
  /** The part of cardUsd whose charge already belongs to a closed card batch. */
  cardLockedUsd: number;
}

/** No white space, dots or hyphens, in capitals: V12345678 finds V-12.345.678. */
export const compactRef = compactDocument;

/** Sum over lines of each line's dollars rounded to cents before adding. */
export function parkedTotalUsd(lines: readonly ParkedLine[]): number {
  let total = 0;
  for (const l of lines) total = roundCents(total + roundCents(l.unitPrice * l.quantity * (1 - (l.discount ?? 0))));
  return total;
}

/** The units of the lines, to 3 decimals. */
export function parkedItemCount(lines: readonly ParkedLine[]): number {
  return Math.round(lines.reduce((sum, l) => sum + l.quantity, 0) * 1000) / 1000;
}

export function parkedAgeMinutes(createdAt: number, now: number): number {
  return Math.max(0, Math.floor((now - createdAt) / 60_000));
}

export function isParkedOld(createdAt: number, now: number): boolean {
  return parkedAgeMinutes(createdAt, now) >= PARKED_OLD_MINUTES;
}

const cents = (usd: number): number => Math.round(usd * 100);

/** The dollars of its payments, added in whole cents. */
export function parkedPaidUsd(ticket: { payments: readonly ParkedPayment[] }): number {
  return ticket.payments.reduce((sum, p) => sum + cents(p.amountUSD), 0) / 100;
}

/** The reference contains the text, compared compact or in small letters; an empty text matches nothing. */
export function matchesDocRef(docRef: string, text: string): boolean {
  const wanted = text.trim();
  if (!wanted) return false;
  const compact = compactRef(wanted);
  return (compact !== '' && compactRef(docRef).includes(compact)) || docRef.toLowerCase().includes(wanted.toLowerCase());
}

export function serializeQuotedPricing(pricing: QuotedPricing | null | undefined): SerializedQuotedPricing | null {
  return pricing ? { ...pricing, byProduct: [...pricing.byProduct.entries()] } : null;
}

/** Back from JSON; a quote whose validity day has ended since it was kept comes back expired. */
export function deserializeQuotedPricing(stored: SerializedQuotedPricing | null | undefined, now: Date = new Date()): QuotedPricing | null {
  if (!stored) return null;
  return { ...stored, byProduct: new Map(stored.byProduct), expired: stored.expired || isQuoteExpired(stored.validUntil, now) };
}

/** The row of `local_suspended_tickets` for a parked sale of this till. */
export function toSuspendedTicketRecord(
  ticket: SuspendedTicket,
  till: { branchId: string; cashierName: string | null | undefined; terminalId: string },
): SuspendedTicketInput {
  return {
    id: ticket.id,
    terminalId: till.terminalId,
    branchId: till.branchId,
    docRef: ticket.docRef,
    refCompact: compactRef(ticket.docRef),
    customerDoc: ticket.customer?.doc ?? null,
    customerName: ticket.customer?.name ?? null,
    cashierName: till.cashierName ?? null,
    itemCount: parkedItemCount(ticket.lines),
    totalUsd: parkedTotalUsd(ticket.lines),
    createdAt: new Date(ticket.createdAt).toISOString(),
    payload: { context: ticket.context ?? null, customer: ticket.customer, lines: ticket.lines, payments: ticket.payments },
  };
}

// The stored payload: lines must be a non-empty list of lines the totals can read;
// everything else of a line or payment is kept as it was stored.
const StoredLineSchema = z.looseObject({ unitPrice: z.number(), quantity: z.number(), discount: z.number().optional() });
const StoredPaymentSchema = z.looseObject({ method: z.string(), amountUSD: z.number(), terminalChargeId: z.string().nullish() });
const StoredPayloadSchema = z.looseObject({
  lines: z.array(StoredLineSchema).min(1),
  payments: z.array(StoredPaymentSchema).nullish(),
  customer: z.looseObject({ doc: z.string(), name: z.string() }).nullish(),
  context: z.looseObject({}).nullish(),
});

function readPayload(text: unknown): z.infer<typeof StoredPayloadSchema> | null {
  if (typeof text !== 'string') return null;
  try {
    const parsed = StoredPayloadSchema.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

/** A stored row as a parked sale; null for a row that cannot be read (it is skipped, never deleted). */
export function fromSuspendedTicketRow(row: Record<string, unknown>): SuspendedTicket | null {
  const payload = readPayload(row.payload_json);
  if (!payload || typeof row.id !== 'string') return null;
  const created = parseSqliteUtc(typeof row.created_at === 'string' ? row.created_at : null);
  return {
    id: row.id,
    docRef: typeof row.doc_ref === 'string' ? row.doc_ref : '',
    createdAt: (created ?? new Date()).getTime(),
    customer: payload.customer ?? null,
    lines: payload.lines,
    payments: payload.payments ?? [],
    context: (payload.context as SuspendedTicketContext | null | undefined) ?? null,
  };
}

export interface ParkedSalesRead {
  /** Newest first. */
  tickets: SuspendedTicket[];
  /** Rows that could not be read: kept in the table, never written over or erased. */
  unreadableIds: string[];
}

/** The till's parked sales. A failed read throws: "none parked" is never made up. */
export async function readParkedSales(terminalId: string): Promise<ParkedSalesRead> {
  const rows = await listSuspendedTickets(terminalId);
  const tickets: SuspendedTicket[] = [];
  const unreadableIds: string[] = [];
  for (const row of rows) {
    const ticket = fromSuspendedTicketRow(row);
    if (ticket) tickets.push(ticket);
    else {
      unreadableIds.push(String(row.id));
      console.warn('[ventas-parqueadas] una venta parqueada no se pudo leer; se conserva sin tocar:', row.id);
    }
  }
  tickets.sort((a, b) => b.createdAt - a.createdAt);
  return { tickets, unreadableIds };
}

/** The money held in parked payments; `lockedChargeIds` are the charges of closed card batches. */
export function summarizeParkedMoney(
  tickets: readonly { payments: readonly ParkedPayment[] }[],
  lockedChargeIds: ReadonlySet<string>,
): ParkedMoney {
  let ticketCount = 0;
  let total = 0;
  let cash = 0;
  let card = 0;
  let locked = 0;
  for (const ticket of tickets) {
    if (ticket.payments.length === 0) continue;
    ticketCount += 1;
    for (const p of ticket.payments) {
      const c = cents(p.amountUSD);
      total += c;
      if (CASH_METHODS.has(p.method)) cash += c;
      else if (p.terminalChargeId) {
        card += c;
        if (lockedChargeIds.has(p.terminalChargeId)) locked += c;
      }
    }
  }
  return { ticketCount, totalUsd: total / 100, cashUsd: cash / 100, cardUsd: card / 100, cardLockedUsd: locked / 100 };
}

const chargeIdsOf = (tickets: readonly { payments: readonly ParkedPayment[] }[]): string[] =>
  [...new Set(tickets.flatMap((t) => t.payments.map((p) => p.terminalChargeId).filter((id): id is string => !!id)))];

/**
 * The summary of the till's parked money. A failed read of the parked sales fails
 * the summary (a shift must never be closed on a "nothing parked" that was not read);
 * a failed closed-batch look-up only means no card amount counts as locked.
 */
export async function fetchParkedMoney(terminalId: string): Promise<ParkedMoney> {
  const { tickets } = await readParkedSales(terminalId);
  let locked = new Set<string>();
  try {
    locked = await listClosedBatchChargeIds(chargeIdsOf(tickets));
  } catch (error) {
    console.warn('[ventas-parqueadas] no se pudo saber qué cobros ya están en un lote cerrado:', error instanceof Error ? error.message : error);
  }
  return summarizeParkedMoney(tickets, locked);
}

/** The card charges held in the till's parked sales; empty without a till. A failed read throws. */
export async function parkedTerminalChargeIds(terminalId: string | null | undefined): Promise<Set<string>> {
  if (!terminalId) return new Set();
  return new Set(chargeIdsOf((await readParkedSales(terminalId)).tickets));
}
