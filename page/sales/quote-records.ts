// Quotes as records: the back end's quote (one schema, also for a quote made on the till),
// the request that creates one, the quote made on the till without a connection, the list
// item of the search, and what a loaded quote puts into the sale.
import { z } from 'zod';
import { quoteTotals } from '../model/quotes';
import type { QuotedPricing } from './parked-sales';

const text = z.union([z.string(), z.number()]).transform(String);
const optText = text.nullish().transform((v) => v ?? null);
const num = z.union([z.number(), z.string()]).nullish().transform((v) => {
  const x = typeof v === 'string' ? Number(v) : v;
  return typeof x === 'number' && Number.isFinite(x) ? x : 0;
});

export const quoteItemSchema = z.object({
  id: optText,
  productId: optText,
  sku: optText,
  description: z.string().nullish().transform((v) => v ?? ''),
  quantity: num,
  unitPriceUsd: num,
  vatRate: num,
  discountPercent: num,
  subtotalUsd: num,
});

export const convertedSaleSchema = z.object({
  ticketNumber: optText,
  provisionalNumber: optText,
  terminalCode: optText,
});

export const quoteSchema = z.object({
  id: text,
  quoteNumber: optText,
  provisionalNumber: optText,
  branchId: optText,
  cashierUserId: optText,
  customerId: optText,
  recipientName: z.string().nullish().transform((v) => v ?? ''),
  recipientDoc: optText,
  recipientNotes: optText,
  issueDate: optText,
  validUntil: optText,
  exchangeRateUsdBs: num,
  items: z.array(quoteItemSchema).nullish().transform((v) => v ?? []),
  subtotalUsd: num,
  taxUsd: num,
  totalUsd: num,
  discountAuthorizedByUserId: optText,
  discountAuthorizedByName: optText,
  discountReason: optText,
  notes: optText,
  status: z.string().nullish().transform((v) => v || 'issued'),
  convertedSale: convertedSaleSchema.nullish().transform((v) => v ?? null),
  currency: z.string().nullish().transform((v) => v || 'USD'),
  createdAt: optText,
});

export type Quote = z.infer<typeof quoteSchema>;
export type QuoteItem = z.infer<typeof quoteItemSchema>;

export interface QuoteRequestLine {
  description: string;
  discountPercent: number;
  productId?: string;
  quantity: number;
  sku?: string;
  unitPriceUsd: number;
  vatRate: number;
}

/** What the till posts to create a quote; absent values are left out. */
export interface QuoteRequest {
  branchId: string;
  cashierUserId?: string;
  customerId?: string;
  discountAuthorizedByUserId?: string;
  discountReason?: string;
  exchangeRateUsdBs: number;
  lines: QuoteRequestLine[];
  notes?: string;
  recipientDoc?: string;
  recipientName: string;
  recipientNotes?: string;
  terminalId?: string;
  validUntil?: string;
}

/** The quote made on the till when the back end could not be reached. */
export function buildLocalQuote(request: QuoteRequest, id: string, number: string, issueDate: string, now: Date = new Date()): Quote {
  const totals = quoteTotals(request.lines);
  return {
    id,
    quoteNumber: number,
    provisionalNumber: number,
    branchId: request.branchId,
    cashierUserId: request.cashierUserId ?? null,
    customerId: request.customerId ?? null,
    recipientName: request.recipientName,
    recipientDoc: request.recipientDoc ?? null,
    recipientNotes: request.recipientNotes ?? null,
    issueDate,
    validUntil: request.validUntil ?? null,
    exchangeRateUsdBs: request.exchangeRateUsdBs,
    items: request.lines.map((line, index) => ({
      id: `${id}::${index}`,
      productId: line.productId ?? null,
      sku: line.sku ?? null,
      description: line.description,
      quantity: line.quantity,
      unitPriceUsd: line.unitPriceUsd,
      vatRate: line.vatRate,
      discountPercent: line.discountPercent,
      subtotalUsd: totals.lineTotals[index] ?? 0,
    })),
    subtotalUsd: totals.subtotalUsd,
    taxUsd: totals.taxUsd,
    totalUsd: totals.totalUsd,
    discountAuthorizedByUserId: request.discountAuthorizedByUserId ?? null,
    discountAuthorizedByName: null,
    discountReason: request.discountReason ?? null,
    notes: request.notes ?? null,
    status: 'issued',
    convertedSale: null,
    currency: 'USD',
    createdAt: now.toISOString(),
  };
}

export interface QuoteListItem {
  id: string;
  quoteNumber: string;
  provisionalNumber: string | null;
  issueDate: string | null;
  validUntil: string | null;
  recipientName: string;
  recipientDoc: string | null;
  totalUsd: number;
  status: string;
  pending: boolean;
}

const localRowSchema = z.object({
  id: text,
  quote_number: optText,
  provisional_number: optText,
  issue_date: optText,
  valid_until: optText,
  recipient_name: z.string().nullish().transform((v) => v ?? ''),
  recipient_doc: optText,
  total_usd: num,
  sync_status: z.string().nullish(),
  payload_json: z.string().nullish(),
});

function storedStatus(payload: string | null | undefined): string {
  try {
    const parsed: unknown = JSON.parse(payload ?? '');
    const status = (parsed as { status?: unknown } | null)?.status;
    return typeof status === 'string' && status ? status : 'issued';
  } catch {
    return 'issued';
  }
}

/** A `local_quotes` row as a list item; null for a row that cannot be read. */
export function listItemOfLocalRow(row: Record<string, unknown>): QuoteListItem | null {
  const parsed = localRowSchema.safeParse(row);
  if (!parsed.success) return null;
  const r = parsed.data;
  return {
    id: r.id, quoteNumber: r.quote_number ?? r.provisional_number ?? '', provisionalNumber: r.provisional_number,
    issueDate: r.issue_date, validUntil: r.valid_until, recipientName: r.recipient_name, recipientDoc: r.recipient_doc,
    totalUsd: r.total_usd, status: storedStatus(r.payload_json), pending: r.sync_status !== 'synced',
  };
}

/** A back-end quote as a list item. */
export function listItemOfQuote(quote: Quote): QuoteListItem {
  return {
    id: quote.id, quoteNumber: quote.quoteNumber ?? quote.provisionalNumber ?? '', provisionalNumber: quote.provisionalNumber,
    issueDate: quote.issueDate, validUntil: quote.validUntil, recipientName: quote.recipientName, recipientDoc: quote.recipientDoc,
    totalUsd: quote.totalUsd, status: quote.status, pending: false,
  };
}

/** The loaded quote's prices by product, as the sales screen keeps them. */
export function quotedPricingOf(quote: Quote, usadaEn: string | null, expired: boolean): QuotedPricing {
  const byProduct = new Map<string, { discountPercent: number; unitPriceUsd: number }>();
  for (const item of quote.items) {
    if (item.productId && !byProduct.has(item.productId)) {
      byProduct.set(item.productId, { discountPercent: item.discountPercent, unitPriceUsd: item.unitPriceUsd });
    }
  }
  return {
    quoteId: quote.id, quoteNumber: quote.quoteNumber ?? quote.provisionalNumber, byProduct, expired, usadaEn,
    authorizedByName: quote.discountAuthorizedByName, authorizedByUserId: quote.discountAuthorizedByUserId,
    validUntil: quote.validUntil,
  };
}

/**
 * The quote's id and number for the sale: none without a quote or its id, when it expired,
 * when another sale used it, or when no line's product is quoted.
 */
export function quoteFieldsForSale(
  pricing: QuotedPricing | null | undefined,
  lines: readonly { productId: string }[],
): { quoteId: string; quoteNumber: string | null } | null {
  if (!pricing?.quoteId || pricing.expired || pricing.usadaEn) return null;
  if (!lines.some((l) => pricing.byProduct.has(l.productId))) return null;
  return { quoteId: pricing.quoteId, quoteNumber: pricing.quoteNumber };
}
