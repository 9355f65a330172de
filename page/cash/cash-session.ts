// Reading the till's shift: the current one (server first, the local row when the
// server cannot be reached), its X report, the local copy of the server's movements
// of the shift, and the voucher counters. Writes are in shift-operations.ts.
import { z } from 'zod';
import { apiClient, describeBackendFailure } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isRetryableBackendError } from '../backend/errors';
import { sembrarNumerosDeMovimiento } from '../local-db/counters';
import { guardarFotoDeLaGaveta, type ServerMovement } from '../local-db/drawer';
import {
  cierreEnCola,
  clearLocalCashSession,
  findLocalCashSessionByTerminal,
  upsertLocalCashSession,
  type LocalCashSessionRow,
} from '../local-db/shifts';
import { parseObject } from '../model/stored-json';
import { queryClient } from '../shell/query-client';
import { isCurrentlyOnline } from '../sync/connectivity';
import { getLocalXReport, type LocalXReport, type MethodTotal } from './offline-x-report';
import { cashSessionKeys } from './shift-keys';

const amount = z.union([z.number(), z.string()]).nullish().transform((x) => {
  const n = typeof x === 'number' ? x : typeof x === 'string' && x.trim() !== '' ? Number(x) : NaN;
  return Number.isFinite(n) ? n : null;
});

/** The server's shift; every other field it sends rides along untouched. */
export const cashSessionSchema = z.object({
  id: z.string().min(1),
  terminalId: z.string(),
  branchId: z.string().nullish(),
  status: z.string(),
  openedAt: z.string(),
  closedAt: z.string().nullish(),
  openingAmountUsd: amount,
  openingAmountBs: amount,
  closingDeclaredUsd: amount,
  closingDeclaredBs: amount,
}).passthrough();

export type CashSession = z.infer<typeof cashSessionSchema>;

export const isOpenStatus = (status: string | null | undefined) => (status ?? '').toLowerCase() === 'open';

/** The shift as the server (or the offline opening) gave it, kept as the till's one row. */
export async function mirrorCashSession(session: CashSession, syncStatus: 'synced' | 'pending', branchId?: string): Promise<void> {
  await upsertLocalCashSession({
    id: session.id, terminalId: session.terminalId, branchId: session.branchId ?? branchId ?? '', status: session.status,
    openedAt: session.openedAt, closedAt: session.closedAt ?? null, openingAmountUsd: session.openingAmountUsd ?? 0,
    openingAmountBs: session.openingAmountBs ?? 0, closingDeclaredUsd: session.closingDeclaredUsd ?? null,
    closingDeclaredBs: session.closingDeclaredBs ?? null, payload: session, syncStatus,
  });
}

function sessionOfRow(row: LocalCashSessionRow | null): CashSession | null {
  if (!row || row.status.toLowerCase() === 'closed') return null;
  const parsed = cashSessionSchema.safeParse(parseObject(row.payload_json) ?? {});
  return parsed.success ? parsed.data : null;
}

/** The server's answer: a shift, or none (404, an empty body, or a body that is no shift). */
async function fetchServerCurrent(terminalId: string): Promise<CashSession | null> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.cashSessions.current, { params: { terminalId } });
    const parsed = cashSessionSchema.safeParse(data);
    return parsed.success ? parsed.data : null;
  } catch (failure) {
    if (getHttpStatus(failure) === 404) return null;
    throw failure;
  }
}

export const DRAWER_REFRESH_AFTER_MS = 5 * 60_000;

export async function fetchCurrentCashSession(terminalId: string): Promise<CashSession | null> {
  const row = await findLocalCashSessionByTerminal(terminalId);
  const local = sessionOfRow(row);
  let server: CashSession | null;
  try {
    server = await fetchServerCurrent(terminalId);
  } catch (failure) {
    if (isRetryableBackendError(failure)) return local;
    throw failure;
  }
  if (server) {
    if (await cierreEnCola(terminalId)) return null; // closing: the queued close decides
    await mirrorCashSession(server, 'synced');
    void refrescarFotoDeLaGaveta(server.id, { siTieneMasDe: DRAWER_REFRESH_AFTER_MS });
    return server;
  }
  if (!row || row.status.toLowerCase() === 'closed') return null;
  if (row.sync_status !== 'pending') {
    await clearLocalCashSession(terminalId); // the server closed it elsewhere
    return null;
  }
  return local; // opened offline, not uploaded yet
}

export interface XReport {
  totals: {
    expectedUsd: number; expectedBs: number; openingUsd: number; salesUsd: number; returnsUsd: number; payoutsUsd: number;
    depositsUsd: number; receivablePaymentsUsd: number; movementCount: number;
  };
  byMethod: Record<string, MethodTotal>;
  generatedAt: string;
  loVendido?: LocalXReport['loVendido'];
  offline?: boolean;
}

const xReportSchema = z.object({
  totals: z.object({
    expectedUsd: amount, expectedBs: amount, openingUsd: amount, salesUsd: amount, returnsUsd: amount, payoutsUsd: amount,
    depositsUsd: amount, receivablePaymentsUsd: amount, movementCount: amount,
  }).transform((t) => Object.fromEntries(Object.entries(t).map(([k, v]) => [k, v ?? 0])) as XReport['totals']),
  byMethod: z.record(z.string(), z.object({ count: amount, totalUsd: amount, totalBs: amount })
    .transform((m): MethodTotal => ({ count: m.count ?? 0, totalUsd: m.totalUsd ?? 0, totalBs: m.totalBs ?? 0 }))).default({}),
  generatedAt: z.string().default(() => new Date().toISOString()),
}).passthrough();

export async function fetchXReport(sessionId: string): Promise<XReport> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.cashSessions.xReport(sessionId));
    const report = xReportSchema.parse(data) as XReport;
    void refrescarFotoDeLaGaveta(sessionId);
    return report;
  } catch (failure) {
    if (!isRetryableBackendError(failure)) throw failure;
    const local = await getLocalXReport(sessionId);
    if (!local) throw failure;
    return local;
  }
}

const movementSchema = z.object({
  id: z.union([z.string(), z.number()]).transform(String),
  type: z.string(),
  paymentMethod: z.string().nullish().transform((x) => x ?? ''),
  amountUsd: z.unknown(),
  amountBs: z.unknown(),
  cardType: z.string().nullish(),
  clientUuid: z.string().nullish(),
  ticketClientUuid: z.string().nullish(),
  createdAt: z.string(),
  posTerminalCode: z.string().nullish(),
  referenceId: z.string().nullish(),
  referenceType: z.string().nullish(),
});
const sessionMovementsSchema = z.object({ movements: z.array(movementSchema).default([]) });

const refreshes = new Map<string, Promise<void>>();
const lastRefreshAt = new Map<string, number>();

/**
 * Refreshes the local copy of the server's movements of the shift. One at a time per
 * shift (a second call joins the running one); errors are ignored: the copy is a cache.
 */
export function refrescarFotoDeLaGaveta(sessionId: string, options: { siTieneMasDe?: number } = {}): Promise<void> {
  const running = refreshes.get(sessionId);
  if (running) return running;
  const last = lastRefreshAt.get(sessionId);
  if (options.siTieneMasDe !== undefined && last !== undefined && Date.now() - last < options.siTieneMasDe) return Promise.resolve();
  const refresh = (async () => {
    try {
      const { data } = await apiClient.get<unknown>(API_ENDPOINTS.cashSessions.byId(sessionId));
      const movements: ServerMovement[] = sessionMovementsSchema.parse(data).movements.map((m) => ({
        ...m, clientUuid: m.clientUuid ?? m.ticketClientUuid ?? null,
      }));
      await guardarFotoDeLaGaveta(sessionId, movements);
      lastRefreshAt.set(sessionId, Date.now());
      void queryClient.invalidateQueries({ queryKey: cashSessionKeys.gaveta(sessionId) });
    } catch (failure) {
      console.warn('[cash]', 'no se pudo refrescar la foto de la gaveta:', describeBackendFailure(failure));
    }
  })().finally(() => refreshes.delete(sessionId));
  refreshes.set(sessionId, refresh);
  return refresh;
}

export const SEED_NUMBERS_TIMEOUT_MS = 4_000;

/** Raises the local voucher counters to the server's; offline or failing, nothing happens. */
export async function seedMovementNumbers(terminalId: string): Promise<void> {
  if (!isCurrentlyOnline()) return;
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.cashSessions.numerosDeMovimiento, {
      params: { terminalId }, timeout: SEED_NUMBERS_TIMEOUT_MS,
    });
    const numbers = z.object({ deposit: amount, payout: amount }).parse(data);
    await sembrarNumerosDeMovimiento({ deposit: numbers.deposit ?? undefined, payout: numbers.payout ?? undefined });
  } catch (failure) {
    console.warn('[cash]', 'no se pudieron sembrar los números de movimiento:', describeBackendFailure(failure));
  }
}

/** Tests only: forget the refresh times. */
export function resetDrawerRefreshesForTests(): void {
  lastRefreshAt.clear();
}
