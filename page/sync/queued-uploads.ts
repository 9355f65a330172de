// One queued sale, return or till-shift operation sent to the back end, with the row's
// client UUID as "Idempotency-Key" so a post repeated after a crash creates nothing new.
// The row is marked here; the pass decides whether to go on.
import { toast } from 'sonner';
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isNetworkError, isServerTardando } from '../backend/errors';
import { markLocalSaleTicketSynced } from '../local-db/ticket-cache';
import { devolverALaCola, markFailed, markSynced, markSyncing, type PendingTicketRow } from '../local-db/sale-queue';
import {
  devolverOperacionALaCola,
  markCashOpFailed,
  markCashOpSynced,
  markCashOpSyncing,
  markLocalCashSessionSynced,
  resolveSessionId,
} from '../local-db/shifts';
import { readQueuedPayload } from '../local-db/stored-payloads';
import { parseObject, type JsonObject } from '../model/stored-json';
import { failureMessage, reportFirstRejection } from './error-log';

export const OTRO_TURNO_ABIERTO =
  'El servidor tiene abierto otro turno de esta caja, de antes: hay que cerrarlo primero. Esta apertura queda en espera con todo lo que se hizo en ella.';
export const VENTA_ILEGIBLE = 'La venta guardada en esta caja no se puede leer; no se sube.';
// Two clocks agree on "the same opening" within this gap.
const SAME_OPENING_MS = 1000;
const TOAST_MS = 20_000;

const idText = z.union([z.string().min(1), z.number()]).transform(String);
const ticketNumber = z.union([z.number().int(), z.string().regex(/^\d+$/).transform(Number), z.string().min(1)]);
const ticketAnswer = z.object({ id: idText.optional(), ticketNumber: ticketNumber.optional() });
const sessionAnswer = z.object({ id: idText.optional(), openedAt: z.string().optional() });
const paymentAnswer = z.object({
  excedenteUsd: z.number().optional(),
  fxNoteIds: z.array(z.unknown()).optional(),
});
export const cashOpRowSchema = z.object({
  client_uuid: z.string(),
  op_type: z.string(),
  terminal_id: z.string().nullable().optional(),
  payload_json: z.string().nullable(),
  local_session_id: z.string().nullable().optional(),
  last_error: z.string().nullable().optional(),
  created_at: z.string().optional(),
});
export type CashOpRow = z.infer<typeof cashOpRowSchema>;

const LOCAL_ONLY: Record<string, string> = { sale: 'localDetail', return: 'storeCreditCustomerId' };

/** The body of a queued sale or return without what only this till uses. */
export function cuerpoQueSube(type: string, payload: JsonObject): JsonObject {
  const { [LOCAL_ONLY[type === 'return' ? 'return' : 'sale'] as string]: _local, ...body } = payload;
  return body;
}

/** The server's id of a local shift; the id itself when none is known or the lookup fails. */
export async function serverSessionId(localId: unknown): Promise<string | undefined> {
  if (typeof localId !== 'string' || localId === '') return undefined;
  try {
    return (await resolveSessionId(localId)) ?? localId;
  } catch {
    return localId;
  }
}

/**
 * The shift ids looked up during one pass, so a thousand sales of one shift ask once.
 * Forgotten when an opening maps a shift: the sales behind it must take the new id.
 */
export class SessionIdsOfThePass {
  private readonly known = new Map<string, Promise<string | undefined>>();

  resolve(localId: unknown): Promise<string | undefined> {
    if (typeof localId !== 'string' || localId === '') return Promise.resolve(undefined);
    let answer = this.known.get(localId);
    if (!answer) {
      answer = serverSessionId(localId);
      this.known.set(localId, answer);
    }
    return answer;
  }

  forget(): void {
    this.known.clear();
  }
}

/** The back end's answer read through its schema; null when it is not that shape. */
export const answerOf = <T>(schema: z.ZodType<T>, data: unknown): T | null => {
  const parsed = schema.safeParse(data);
  return parsed.success ? parsed.data : null;
};

const tardaONoLlega = (failure: unknown) => isServerTardando(failure) || isNetworkError(failure);

export async function uploadPendingTicket(row: PendingTicketRow, sessions = new SessionIdsOfThePass()): Promise<void> {
  // The mark travels beside the post instead of before it (each bridge statement costs
  // milliseconds a sale): the post is keyed, so whatever happens to the mark, the row
  // sent again is answered with the same sale.
  const marked = markSyncing(row.client_uuid);
  marked.catch(() => {}); // awaited below; this only keeps an early failure from going unhandled
  const what = row.type === 'return' ? 'una devolución' : 'una venta';
  try {
    const queued = readQueuedPayload({ id: row.client_uuid, type: row.type, payload_json: row.payload_json });
    if (!queued) throw new Error(VENTA_ILEGIBLE);
    const body = cuerpoQueSube(queued.type, queued.raw);
    if (body.cashSessionId !== undefined) body.cashSessionId = await sessions.resolve(body.cashSessionId);
    const path = queued.type === 'return' ? API_ENDPOINTS.sales.returns : API_ENDPOINTS.sales.tickets;
    const [{ data }] = await Promise.all([apiClient.post<unknown>(path, body, idempotent(row.client_uuid)), marked]);
    const answer = answerOf(ticketAnswer, data);
    await Promise.all([
      markSynced(row.client_uuid),
      answer?.id && answer.ticketNumber !== undefined
        ? markLocalSaleTicketSynced(row.client_uuid, answer.id, answer.ticketNumber)
        : undefined,
    ]);
  } catch (failure) {
    await marked.catch(() => {}); // the row's last mark must be the one below
    const message = failureMessage(failure, 'Error desconocido al sincronizar');
    if (tardaONoLlega(failure)) await devolverALaCola(row.client_uuid);
    else await markFailed(row.client_uuid, message);
    await reportFirstRejection({
      earlierError: row.last_error, failure, what,
      context: { clientUuid: row.client_uuid, type: row.type }, terminalId: row.terminal_id,
    });
    throw failure;
  }
}

const CASH_OP_NAMES: Record<string, string> = {
  close: 'un cierre de caja',
  movement: 'una carga o un retiro',
  open: 'una apertura de caja',
  receivable_payment: 'un abono a una deuda',
};

export async function uploadPendingCashOp(row: CashOpRow, sessions = new SessionIdsOfThePass()): Promise<void> {
  await markCashOpSyncing(row.client_uuid);
  try {
    await postCashOp(row, parseObject(row.payload_json) ?? {}, sessions);
    await markCashOpSynced(row.client_uuid);
  } catch (failure) {
    const message = failureMessage(failure, 'Error al sincronizar cash op');
    if (tardaONoLlega(failure)) await devolverOperacionALaCola(row.client_uuid);
    else await markCashOpFailed(row.client_uuid, message);
    await reportFirstRejection({
      earlierError: row.last_error, failure, what: CASH_OP_NAMES[row.op_type] ?? 'una operación de caja',
      context: { clientUuid: row.client_uuid, type: row.op_type }, terminalId: row.terminal_id,
    });
    throw failure;
  }
}

async function postCashOp(row: CashOpRow, payload: JsonObject, sessions: SessionIdsOfThePass): Promise<void> {
  const key = idempotent(row.client_uuid);
  const clientUuid = typeof payload.clientUuid === 'string' && payload.clientUuid ? payload.clientUuid : row.client_uuid;
  if (row.op_type === 'open') {
    await openShift(row, payload);
    sessions.forget();
    return;
  }
  if (row.op_type === 'receivable_payment') {
    const body: JsonObject = { ...payload, clientUuid };
    if (body.cashSessionId !== undefined) body.cashSessionId = await sessions.resolve(body.cashSessionId);
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.accountsReceivable.posPayment, body, key);
    announcePayment(row.client_uuid, answerOf(paymentAnswer, data));
    return;
  }
  const { sessionId, ...rest } = payload;
  const session = (await sessions.resolve(sessionId ?? row.local_session_id)) ?? '';
  if (row.op_type === 'movement') {
    await apiClient.post(API_ENDPOINTS.cashSessions.movements(session), { ...rest, clientUuid }, key);
  } else {
    await apiClient.post(API_ENDPOINTS.cashSessions.close(session), rest, key);
  }
}

async function openShift(row: CashOpRow, payload: JsonObject): Promise<void> {
  const localId = row.local_session_id ?? '';
  try {
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.cashSessions.open, payload, idempotent(row.client_uuid));
    const opened = answerOf(sessionAnswer, data);
    if (opened?.id && localId) await markLocalCashSessionSynced(localId, opened.id);
    return;
  } catch (failure) {
    if (getHttpStatus(failure) !== 409) throw failure;
  }
  // The server already holds an open shift: it is this one if it opened at the same moment.
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.cashSessions.current, {
    params: row.terminal_id ? { terminalId: row.terminal_id } : undefined,
  });
  const current = answerOf(sessionAnswer, data);
  const ours = typeof payload.clientOpenedAt === 'string' ? Date.parse(payload.clientOpenedAt) : NaN;
  const theirs = current?.openedAt ? Date.parse(current.openedAt) : NaN;
  if (current?.id && Number.isFinite(ours) && Number.isFinite(theirs) && Math.abs(ours - theirs) < SAME_OPENING_MS) {
    if (localId) await markLocalCashSessionSynced(localId, current.id);
    return;
  }
  throw new Error(OTRO_TURNO_ABIERTO);
}

function announcePayment(key: string, answer: z.infer<typeof paymentAnswer> | null): void {
  if (answer?.excedenteUsd !== undefined && answer.excedenteUsd > 0) {
    toast.info(
      `Un abono cobrado sin conexión pagaba más de lo que el cliente debía (otra caja ya había cobrado parte): $${answer.excedenteUsd.toFixed(2)} quedaron como saldo a favor del cliente.`,
      { id: `excedente-${key}`, duration: TOAST_MS },
    );
  }
  if (answer?.fxNoteIds && answer.fxNoteIds.length > 0) {
    toast.warning(
      `Un abono que se cobró sin conexión acaba de subir y generó ${answer.fxNoteIds.length} nota(s) de débito por diferencial cambiario. Imprímala(s) hoy desde «Notas fiscales pendientes»: si sale otro día, su monto cae en otro cierre.`,
      { id: `diferencial-${key}`, duration: TOAST_MS },
    );
  }
}
