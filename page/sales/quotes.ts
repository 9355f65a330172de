// Quotes against the back end and this till's copy: creating one (stored on the till when
// the back end cannot be reached), reading one, finding whether a sale already used it,
// the search of the load dialog, and the hand-over of a loaded quote to the sales screen.
import { useQuery } from '@tanstack/react-query';
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isRetryableBackendError } from '../backend/errors';
import { nextProvisionalNumber } from '../local-db/counters';
import { buscarUsoLocalDeCotizacion, findLocalQuoteById, searchLocalQuotes, upsertLocalQuote } from '../local-db/quotes';
import { findLocalBranch } from '../local-db/till-store';
import { todayInCaracas } from '../model/caracas-date';
import { parseObject } from '../model/stored-json';
import { saleReferenceLabel } from '../model/quotes';
import {
  buildLocalQuote, listItemOfLocalRow, listItemOfQuote, quoteSchema, type Quote, type QuoteListItem, type QuoteRequest,
} from './quote-records';

const LOOKUP_TIMEOUT_MS = 8_000;

export interface CreatedQuote {
  online: boolean;
  quote: Quote;
}

/**
 * Posts the quote under the client UUID as its idempotency key. When the back end cannot be
 * reached it is numbered "COT-" and the till's provisional number and kept for the upload
 * pass; a refusal reaches the caller and nothing is stored.
 */
export async function createQuote(request: QuoteRequest, clientUuid: string, terminalId: string, terminalCode: string | null): Promise<CreatedQuote> {
  const today = todayInCaracas();
  try {
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.quotes.root, { ...request, enLinea: true }, idempotent(clientUuid));
    const quote = quoteSchema.parse(data);
    await upsertLocalQuote({
      id: quote.id, quoteNumber: quote.quoteNumber, provisionalNumber: null, branchId: quote.branchId ?? request.branchId,
      customerId: quote.customerId, recipientName: quote.recipientName, recipientDoc: quote.recipientDoc,
      issueDate: quote.issueDate ?? today, validUntil: quote.validUntil, totalUsd: quote.totalUsd, payload: quote, syncStatus: 'synced',
    });
    return { online: true, quote };
  } catch (error) {
    if (!isRetryableBackendError(error)) throw error;
  }
  const number = `COT-${await nextProvisionalNumber(terminalId, terminalCode)}`;
  const quote = buildLocalQuote(request, clientUuid, number, today);
  await upsertLocalQuote({
    id: clientUuid, quoteNumber: null, provisionalNumber: number, branchId: request.branchId, customerId: request.customerId ?? null,
    recipientName: request.recipientName, recipientDoc: request.recipientDoc ?? null, issueDate: today,
    validUntil: request.validUntil ?? null, totalUsd: quote.totalUsd, payload: { ...quote, lines: request.lines }, syncStatus: 'pending',
  });
  return { online: false, quote };
}

/** The quote: this till's copy when there is one, else the back end's (its errors reach the caller). */
export async function loadQuote(id: string): Promise<Quote> {
  const row = await findLocalQuoteById(id);
  const payload = row ? parseObject(row.payload_json as string | null) : null;
  if (row && payload) {
    const stored = quoteSchema.safeParse({
      ...payload, id: row.id, quoteNumber: row.quote_number ?? payload.quoteNumber ?? row.provisional_number,
      provisionalNumber: row.provisional_number ?? payload.provisionalNumber,
    });
    if (stored.success) return stored.data;
  }
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.quotes.byId(id));
  return quoteSchema.parse(data);
}

const usedAnswer = z.object({ status: z.string().nullish(), convertedSale: quoteSchema.shape.convertedSale });

function usedByStatus(answer: { status?: string | null; convertedSale?: Quote['convertedSale'] }, tillCode: string | null): string | null {
  if (answer.status !== 'converted') return null;
  return saleReferenceLabel(answer.convertedSale ?? null, tillCode) ?? 'registrada';
}

/** The sale that already used the quote (this till's record first, then the back end), or null. */
export async function quoteUsedIn(
  quote: Pick<Quote, 'id' | 'status' | 'convertedSale'> & { quoteNumber?: string | null; provisionalNumber?: string | null },
  otherIds: readonly (string | null | undefined)[],
  otherNumbers: readonly (string | null | undefined)[],
  tillCode: string | null,
): Promise<string | null> {
  const local = await buscarUsoLocalDeCotizacion(
    [quote.id, ...otherIds], [quote.quoteNumber, quote.provisionalNumber, ...otherNumbers],
  ).catch(() => null);
  if (local) return typeof local.sale_number === 'string' && local.sale_number ? local.sale_number : 'hecha en esta caja';
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.quotes.byId(quote.id), { timeout: LOOKUP_TIMEOUT_MS });
    const answer = usedAnswer.safeParse(data);
    return answer.success ? usedByStatus(answer.data, tillCode) : null;
  } catch (error) {
    if (getHttpStatus(error) === 404) return null;
    return usedByStatus(quote, tillCode);
  }
}

const listAnswer = z.object({ data: z.array(z.unknown()) }).or(z.array(z.unknown()).transform((data) => ({ data })));

/** This branch's quotes matching the text: this till's copies first, then the back end's. Never throws. */
export async function searchQuotes(branchId: string, search: string): Promise<QuoteListItem[]> {
  const found = new Map<string, QuoteListItem>();
  try {
    for (const row of await searchLocalQuotes(branchId, search)) {
      const item = listItemOfLocalRow(row);
      if (item) found.set(item.id, item);
    }
  } catch (error) {
    console.warn('[cotizaciones] no se leyeron las de esta caja:', error instanceof Error ? error.message : error);
  }
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.quotes.root, {
      params: { branchId, ...(search ? { search } : {}) },
    });
    for (const raw of listAnswer.parse(data).data) {
      const quote = quoteSchema.safeParse(raw);
      if (quote.success && !found.has(quote.data.id)) found.set(quote.data.id, listItemOfQuote(quote.data));
    }
  } catch (error) {
    console.info('[cotizaciones] sin respuesta del servidor:', error instanceof Error ? error.message : error);
  }
  return [...found.values()].sort((a, b) => (b.issueDate ?? '').localeCompare(a.issueDate ?? ''));
}

export interface OtherBranchQuote {
  quoteNumber: string;
  branchId: string | null;
  branchName: string;
}

/** The quote of another branch with that number, or null (this branch's, or any failure). */
export async function quoteOfOtherBranch(number: string, branchId: string): Promise<OtherBranchQuote | null> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.quotes.sucursal, { params: { numero: number }, timeout: LOOKUP_TIMEOUT_MS });
    const answer = z.object({ quoteNumber: z.string(), branchId: z.string().nullish(), branchName: z.string().nullish() }).safeParse(data);
    if (!answer.success || answer.data.branchId === branchId) return null;
    return { quoteNumber: answer.data.quoteNumber, branchId: answer.data.branchId ?? null, branchName: answer.data.branchName ?? 'otra sucursal' };
  } catch {
    return null;
  }
}

const FRESH_MS = 15_000;

export function useQuoteSearch(search: string, branchId: string | null, enabled: boolean) {
  const text = search.trim();
  return useQuery({
    queryKey: ['quotes', 'search', branchId, text],
    queryFn: () => searchQuotes(branchId as string, text),
    staleTime: FRESH_MS,
    networkMode: 'always',
    enabled: enabled && branchId !== null,
  });
}

export function useQuoteFromOtherBranch(search: string, branchId: string | null, enabled: boolean) {
  const text = search.trim();
  return useQuery({
    queryKey: ['quotes', 'otra-sucursal', branchId, text],
    queryFn: () => quoteOfOtherBranch(text, branchId ?? ''),
    staleTime: FRESH_MS,
    networkMode: 'always',
    enabled: enabled && text.length >= 4,
  });
}

/** The letterhead of the quote PDF. */
export interface QuoteBranch {
  name: string;
  rif?: string | null;
  address?: string | null;
  phone?: string | null;
  email?: string | null;
  logoBase64?: string | null;
  stampBase64?: string | null;
}

const branchAnswer = z.object({
  name: z.string(), rif: z.string().nullish(), address: z.string().nullish(), phone: z.string().nullish(),
  email: z.string().nullish(), logoBase64: z.string().nullish(), stampBase64: z.string().nullish(),
});

/** The branch's record from the back end, else this till's copy, else a bare one with its name. */
export async function branchForQuote(branchId: string, branchName: string | null): Promise<QuoteBranch> {
  let branch: QuoteBranch = { name: branchName || 'Sucursal' };
  try {
    const row = await findLocalBranch(branchId);
    if (row) {
      branch = {
        name: row.name, rif: row.rif, address: row.address, phone: row.phone, email: row.email,
        logoBase64: row.logo_base64, stampBase64: row.stamp_base64,
      };
    }
  } catch (error) {
    console.warn('[cotizaciones] sucursal local ilegible:', error instanceof Error ? error.message : error);
  }
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.branches.byId(branchId), { timeout: LOOKUP_TIMEOUT_MS });
    const answer = branchAnswer.safeParse(data);
    if (answer.success) return answer.data;
  } catch {
    // the local copy serves
  }
  return branch;
}

// ---- The hand-over to the sales screen -----------------------------------------------

export type LoadableQuote = Quote & { usadaEn: string | null };
type QuoteLoader = (quote: LoadableQuote) => void;

let quoteLoader: QuoteLoader | null = null;

/** The sales screen sets its handler while it is shown and clears it (null) when it goes. */
export function registerQuoteLoader(handler: QuoteLoader | null): void {
  quoteLoader = handler;
}

/** Hands the quote to the sales screen; false when none is shown. */
export function loadQuoteIntoCart(quote: LoadableQuote): boolean {
  if (!quoteLoader) return false;
  quoteLoader(quote);
  return true;
}
