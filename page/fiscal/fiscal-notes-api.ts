// The back end's side of notes: the office's queue of notes a till must print, the
// debit note of the counter and a queued note's printed number. Answers are parsed here;
// every creating call carries its key as "Idempotency-Key".
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isNetworkError } from '../backend/errors';

const money = z.union([z.number(), z.string().regex(/^-?\d+(\.\d+)?$/).transform(Number)]).catch(0);
const optionalText = z.union([z.string(), z.number().transform(String)]).nullish().transform((v) => v ?? null);

export const pendingNoteLineSchema = z.object({
  name: z.string().catch(''),
  unitPriceUsd: money,
  discount: money.optional().transform((v) => v ?? 0),
  quantity: money,
  vatRate: money,
});

export const pendingNoteSchema = z.object({
  id: z.union([z.string().min(1), z.number().transform(String)]),
  type: z.enum(['credit', 'debit']),
  affectedInvoiceNumber: optionalText,
  affectedInvoiceDate: optionalText,
  affectedMachineSerial: optionalText,
  customerRif: optionalText,
  customerName: optionalText,
  exchangeRate: money,
  lines: z.array(pendingNoteLineSchema).catch([]),
  fxPaidUsd: money.optional().transform((v) => v ?? 0),
  bsPaidUsd: money.optional().transform((v) => v ?? 0),
  igtfBs: money.optional().transform((v) => v ?? 0),
  igtfBaseBs: money.optional().transform((v) => v ?? 0),
  reason: optionalText,
  totalUsd: money.optional().transform((v) => v ?? 0),
  createdAt: optionalText,
});

export type PendingNote = z.infer<typeof pendingNoteSchema>;
export type PendingNoteLine = z.infer<typeof pendingNoteLineSchema>;

/** The branch's notes still to print; a note the till cannot read is left out (and logged), not the whole list. */
export async function fetchPendingNotes(branchId: string): Promise<PendingNote[]> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.fiscalNotes.pending, { params: { branchId } });
  const list = Array.isArray(data) ? data : z.object({ data: z.array(z.unknown()) }).safeParse(data).data?.data;
  if (!list) throw new Error('El servidor devolvió una lista de notas pendientes ilegible.');
  return list.flatMap((item) => {
    const parsed = pendingNoteSchema.safeParse(item);
    if (parsed.success) return [parsed.data];
    console.warn('[notas fiscales] nota pendiente ilegible:', parsed.error.issues[0]?.message);
    return [];
  });
}

export async function postDebitNote(body: Record<string, unknown> & { clientUuid: string }): Promise<void> {
  await apiClient.post(API_ENDPOINTS.fiscalNotes.debitPos, body, idempotent(body.clientUuid));
}

export async function postEmittedNote(noteId: string, body: Record<string, unknown>, key: string): Promise<void> {
  await apiClient.post(API_ENDPOINTS.fiscalNotes.markEmitted(noteId), body, idempotent(key));
}

/** The server read the request and said no (not a network failure, not a 500-or-more). */
export function refusedByServer(error: unknown): boolean {
  if (isNetworkError(error)) return false;
  const status = getHttpStatus(error);
  return status !== undefined && status < 500;
}
