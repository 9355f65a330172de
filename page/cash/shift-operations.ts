// Opening, closing and cash movements of the till's shift: the back end first; when it
// cannot be reached, the local row and a queued operation for the upload pass. Every
// live post carries the operation's client UUID as "Idempotency-Key", and the queued
// copy keeps that UUID, so one that reached the server before timing out is not doubled.
import { apiClient, describeBackendFailure, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isRetryableBackendError } from '../backend/errors';
import { anotarEnLaGaveta } from '../local-db/drawer';
import { contarLoQueCambiaElArqueo } from '../local-db/sale-queue';
import {
  aperturaSinSubir,
  cierreEnCola,
  clearLocalCashSession,
  enqueuePendingCashOp,
  findLocalCashSessionById,
  resolveSessionId,
  sessionIdsAlike,
  upsertLocalCashSession,
} from '../local-db/shifts';
import { findLocalTerminal } from '../local-db/till-store';
import { parseObject } from '../model/stored-json';
import { clearShiftAuth } from '../session/auth';
import { syncPendingTickets } from '../sync/upload-pass';
import { cashSessionSchema, isOpenStatus, mirrorCashSession, type CashSession } from './cash-session';

export const CIERRE_ANTERIOR_SIN_SUBIR =
  'El cierre del turno anterior de esta caja todavía no subió al servidor. Se está enviando ahora: espere unos segundos y vuelva a tocar «Abrir sesión».';
export const TERMINAL_NO_CACHEADO = 'Terminal no cacheado localmente; primer arranque requiere internet.';
export const SIN_SESION_ABIERTA = 'No hay sesión de caja abierta.';

/** Starts the upload pass without waiting for it: its own failures are its own. */
function startUpload(branchId?: string): void {
  syncPendingTickets(branchId).catch((failure: unknown) =>
    console.warn('[cash]', 'la subida de la cola falló:', describeBackendFailure(failure)));
}

export interface OpenRequest {
  terminalId: string;
  cashierUserId: string;
  openingAmountUsd: number;
  openingAmountBs: number;
  openingAmountEur: number;
  openingDenominations: { count: number; currency: string; denomination: number }[];
  notes?: string;
  clientOpenedAt: string;
}

export type OpenResult = { online: true; session: CashSession } | { online: false; session: CashSession; clientUuid: string };

const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/i;

export async function openCashSession(request: OpenRequest): Promise<OpenResult> {
  // Made before the post: a live opening that timed out goes to the queue under the same key.
  const clientUuid = crypto.randomUUID();
  try {
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.cashSessions.open, { ...request, enLinea: true }, idempotent(clientUuid));
    const session = cashSessionSchema.parse(data);
    await mirrorCashSession(session, 'synced');
    return { online: true, session };
  } catch (failure) {
    if (getHttpStatus(failure) === 409) return adoptOpenShift(request.terminalId, failure);
    if (isRetryableBackendError(failure)) return openOffline(request, clientUuid);
    const answer = (failure as { response?: { data?: unknown } }).response;
    console.error('[open-cash-mutation] error', {
      status: getHttpStatus(failure), message: (failure as Error).message, code: (failure as { code?: unknown }).code, data: answer?.data,
    });
    throw failure;
  }
}

/**
 * The server already holds a shift for this till. Adopted only when the shift the
 * message names (or, naming none, the till's current one) is an open shift of this
 * till: a 409 about anything else keeps its own error.
 */
async function adoptOpenShift(terminalId: string, conflict: unknown): Promise<OpenResult> {
  if (await cierreEnCola(terminalId)) {
    const terminal = await findLocalTerminal(terminalId);
    startUpload(terminal?.branch_id);
    throw new Error(CIERRE_ANTERIOR_SIN_SUBIR);
  }
  try {
    const named = UUID.exec(conflict instanceof Error ? conflict.message : String(conflict))?.[0];
    const { data } = named
      ? await apiClient.get<unknown>(API_ENDPOINTS.cashSessions.byId(named))
      : await apiClient.get<unknown>(API_ENDPOINTS.cashSessions.current, { params: { terminalId } });
    const parsed = cashSessionSchema.safeParse(data);
    if (parsed.success && parsed.data.terminalId === terminalId && isOpenStatus(parsed.data.status)) {
      const { movements: _movements, ...session } = parsed.data;
      await mirrorCashSession(session, 'synced');
      return { online: true, session };
    }
    console.warn('[open-cash-mutation] 409 sin sesión resoluble');
  } catch (recovery) {
    console.warn('[open-cash-mutation] recovery tras 409 falló:', describeBackendFailure(recovery));
  }
  throw conflict;
}

async function openOffline(request: OpenRequest, clientUuid: string): Promise<OpenResult> {
  const terminal = await findLocalTerminal(request.terminalId);
  if (!terminal) throw new Error(TERMINAL_NO_CACHEADO);
  const session: CashSession = {
    id: clientUuid, terminalId: request.terminalId, branchId: terminal.branch_id, status: 'open',
    openedAt: new Date().toISOString(), closedAt: null, openingAmountUsd: request.openingAmountUsd,
    openingAmountBs: request.openingAmountBs ?? 0, closingDeclaredUsd: null, closingDeclaredBs: null,
    ...(request.notes ? { notes: request.notes } : {}),
  };
  await mirrorCashSession(session, 'pending');
  await enqueuePendingCashOp({
    clientUuid, opType: 'open', terminalId: request.terminalId, branchId: terminal.branch_id, payload: request, localSessionId: clientUuid,
  });
  return { online: false, session, clientUuid };
}

export interface CloseInput {
  sessionId: string;
  terminalId: string;
  branchId: string;
  /** The close request as the close screen builds it. */
  request: Record<string, unknown> & { closingDeclaredUsd?: number; closingDeclaredBs?: number; notes?: string };
}

export type CloseResult =
  | { online: true; session: unknown; detrasDeLaCola: false }
  | { online: false; clientUuid: string; detrasDeLaCola: boolean };

export async function closeCashSession(input: CloseInput): Promise<CloseResult> {
  const clientUuid = crypto.randomUUID();
  if ((await contarLoQueCambiaElArqueo()) > 0) {
    await syncPendingTickets(input.branchId).catch(() => undefined);
    if ((await contarLoQueCambiaElArqueo()) > 0) return queueClose(input, clientUuid, true);
  }
  const serverId = (await resolveSessionId(input.sessionId)) ?? input.sessionId;
  try {
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.cashSessions.close(serverId), input.request, idempotent(clientUuid));
    await clearLocalCashSession(input.terminalId);
    clearShiftAuth();
    return { online: true, session: data, detrasDeLaCola: false };
  } catch (failure) {
    if (isRetryableBackendError(failure)) return queueClose(input, clientUuid, false);
    throw failure;
  }
}

async function queueClose(input: CloseInput, clientUuid: string, detrasDeLaCola: boolean): Promise<CloseResult> {
  const row = await findLocalCashSessionById(input.sessionId);
  if (row) {
    const closedAt = new Date().toISOString();
    const declared = { closingDeclaredUsd: input.request.closingDeclaredUsd ?? null, closingDeclaredBs: input.request.closingDeclaredBs ?? null };
    await upsertLocalCashSession({
      id: row.id, terminalId: row.terminal_id, branchId: row.branch_id, status: 'closed', openedAt: row.opened_at, closedAt,
      openingAmountUsd: row.opening_amount_usd, openingAmountBs: row.opening_amount_bs, ...declared,
      payload: { ...parseObject(row.payload_json), status: 'closed', closedAt, ...declared, notes: input.request.notes ?? null },
      syncStatus: 'pending',
    });
  }
  await enqueuePendingCashOp({
    clientUuid, opType: 'close', terminalId: input.terminalId, branchId: input.branchId,
    payload: { ...input.request, sessionId: input.sessionId }, localSessionId: input.sessionId,
  });
  clearShiftAuth();
  return { online: false, clientUuid, detrasDeLaCola };
}

export interface MovementRequest {
  type: 'deposit' | 'payout';
  paymentMethod: 'EFECTIVO_BS' | 'EFECTIVO_USD';
  amountUsd: number;
  amountBs: number;
  exchangeRateUsed?: number;
  notes: string;
  cashierUserId: string;
  numero: string;
  clientCreatedAt: string;
}

/** The local row of the shift under any of its ids (client UUID or server id). */
export async function localShiftOf(sessionId: string) {
  for (const id of await sessionIdsAlike(sessionId)) {
    const row = await findLocalCashSessionById(id);
    if (row) return row;
  }
  return null;
}

export async function registerCashMovement(input: { sessionId: string; clientUuid?: string; request: MovementRequest }): Promise<{ online: boolean; clientUuid: string }> {
  const { sessionId, request } = input;
  const clientUuid = input.clientUuid ?? crypto.randomUUID();
  const entry = { id: clientUuid, kind: request.type, paymentMethod: request.paymentMethod, amountUsd: request.amountUsd, amountBs: request.amountBs };
  const queue = async () => {
    const row = await localShiftOf(sessionId);
    if (!row) throw new Error(SIN_SESION_ABIERTA);
    await anotarEnLaGaveta(sessionId, entry);
    await enqueuePendingCashOp({
      clientUuid, opType: 'movement', terminalId: row.terminal_id, branchId: row.branch_id,
      payload: { ...request, clientUuid, sessionId }, localSessionId: sessionId,
    });
    return { online: false, clientUuid };
  };
  // An opening still in the queue has no server id yet: the movement waits behind it.
  if (await aperturaSinSubir(sessionId)) return queue();
  const serverId = (await resolveSessionId(sessionId)) ?? sessionId;
  try {
    await apiClient.post(API_ENDPOINTS.cashSessions.movements(serverId), { ...request, clientUuid, enLinea: true }, idempotent(clientUuid));
  } catch (failure) {
    if (isRetryableBackendError(failure)) return queue();
    throw failure;
  }
  await anotarEnLaGaveta(sessionId, entry);
  return { online: true, clientUuid };
}
