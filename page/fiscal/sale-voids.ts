// Voiding a whole sale this till took. A queued sale may be on its way to the server at
// that very moment: the void waits for an upload in progress instead of racing it, then
// discards the sale here or voids it on the server. A posted ticket is voided on the
// server, then its local traces (copy, drawer bills, quote use) follow.
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import { returnBillsOfVoidedSale } from '../cash/bill-journal';
import { refrescarFotoDeLaGaveta } from '../cash/cash-session';
import { restockLocalProduct } from '../local-db/lots';
import { decrementLocalPrescriptionItemDispensed } from '../local-db/prescriptions';
import { leerFilasDeLaVenta } from '../local-db/queued-sale';
import { olvidarUsoLocalDeCotizacion } from '../local-db/quotes';
import { markSynced } from '../local-db/sale-queue';
import { findLocalCashSessionByTerminal } from '../local-db/shifts';
import { discardLocalPendingTicket, markLocalSaleTicketSynced, markLocalSaleTicketVoided } from '../local-db/ticket-cache';
import { parseObject } from '../model/stored-json';
import { decideVoidStep, methodsAVoidCannotReturn, voidRuleMessages, VOID_UNDECIDED, type VoidServerState } from '../model/void-step';
import { isCurrentlyOnline } from '../sync/connectivity';
import { leerVentaDeLaCola } from '../sync/queued-sale-status';

export const VOID_WAIT_LIMIT_MS = 120_000;
const LOCAL_DISCARD_ROUNDS = 60;
export const VOID_STILL_UPLOADING = 'La venta sigue subiéndose al servidor. Espere un momento y vuelva a intentar la anulación.';

export type WaitReason = 'subiendo' | 'recibiendo';

export const voidWaitingText: Record<WaitReason, string> = {
  subiendo: 'La venta se está subiendo al servidor: se espera a que termine para anularla.',
  recibiendo: 'El servidor está recibiendo la venta: se espera a que termine para anularla.',
};

export interface QueuedSaleVoid {
  clientUuid: string;
  provisionalNumber?: string | null;
  branchId: string | null;
  reason: string;
  /** The supervisor who authorised it. */
  autorizadoPor?: string | null;
  alEsperar?: (porque: WaitReason) => void;
  /** The pause between rounds; tests shorten it. */
  pausaMs?: number;
}

export type QueuedSaleVoidResult =
  | { resultado: 'anulada'; ticketNumber: string | null }
  | { resultado: 'descartada' }
  | { resultado: 'no-se-puede'; motivo: string };

const pause = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

interface SaleFacts {
  methods: string[];
  terminalId: string | null;
  branchId: string | null;
}

async function saleFacts(clientUuid: string, provisionalNumber?: string | null): Promise<SaleFacts> {
  const { enCola, copia } = await leerFilasDeLaVenta(clientUuid, provisionalNumber);
  const payload = parseObject(enCola?.payload_json ?? copia?.payload_json);
  const payments = Array.isArray(payload?.payments) ? (payload.payments as Record<string, unknown>[]) : [];
  return {
    methods: payments.map((p) => (typeof p?.paymentMethod === 'string' ? p.paymentMethod : '')).filter(Boolean),
    terminalId: enCola?.terminal_id ?? copia?.terminal_id ?? null,
    branchId: enCola?.branch_id ?? copia?.branch_id ?? null,
  };
}

async function openShiftOf(terminalId: string | null): Promise<string | null> {
  if (!terminalId) return null;
  const shift = await findLocalCashSessionByTerminal(terminalId).catch(() => null);
  return shift && shift.status.toLowerCase() === 'open' ? shift.id : null;
}

/** The server's view; none offline or when the network or server fails. */
async function serverState(clientUuid: string): Promise<VoidServerState | null> {
  if (!isCurrentlyOnline()) return null;
  try {
    const { data } = await apiClient.get<VoidServerState>(API_ENDPOINTS.sales.porCaja(clientUuid));
    return data;
  } catch (failure) {
    if (isRetryableBackendError(failure)) return null;
    throw failure;
  }
}

const ignore = (what: string) => (failure: unknown) => {
  console.warn('[anular]', `${what}:`, failure instanceof Error ? failure.message : String(failure));
};

async function returnBills(clientUuid: string, cashSessionId: string | null): Promise<void> {
  if (cashSessionId) await returnBillsOfVoidedSale(clientUuid, cashSessionId).then(() => undefined, ignore('no se sacaron los billetes de la gaveta'));
}

/** Drops the queued sale here and gives back its stock and prescriptions: true, else false when it is no longer queued. */
async function discardHere(v: QueuedSaleVoid, branchId: string | null, pausaMs: number): Promise<boolean> {
  for (let round = 0; round < LOCAL_DISCARD_ROUNDS; round += 1) {
    const items = await discardLocalPendingTicket(v.clientUuid);
    if (items) {
      for (const item of items) {
        if (item.productId && branchId && item.quantity > 0) await restockLocalProduct(item.productId, branchId, item.quantity);
        if (item.prescriptionItemId && item.quantity > 0) await decrementLocalPrescriptionItemDispensed(item.prescriptionItemId, item.quantity);
      }
      await olvidarUsoLocalDeCotizacion([v.clientUuid]).catch(ignore('no se olvidó el uso de la cotización'));
      return true;
    }
    if ((await leerVentaDeLaCola(v.clientUuid, v.provisionalNumber)).enCola === null) return false;
    v.alEsperar?.('subiendo');
    await pause(pausaMs);
  }
  return false;
}

export async function voidQueuedSale(v: QueuedSaleVoid): Promise<QueuedSaleVoidResult> {
  const pausaMs = v.pausaMs ?? 1_000;
  const facts = await saleFacts(v.clientUuid, v.provisionalNumber);
  const refusal = methodsAVoidCannotReturn(facts.methods);
  if (refusal) return { resultado: 'no-se-puede', motivo: refusal };
  const branchId = v.branchId ?? facts.branchId;
  const started = Date.now();
  while (Date.now() - started < VOID_WAIT_LIMIT_MS) {
    const cola = await leerVentaDeLaCola(v.clientUuid, v.provisionalNumber);
    const servidor = cola.enCola === 'syncing' ? null : await serverState(v.clientUuid);
    const step = decideVoidStep(cola, servidor);
    switch (step.paso) {
      case 'esperar':
        v.alEsperar?.(step.porque);
        await pause(pausaMs);
        continue;
      case 'no-se-puede':
        return { resultado: 'no-se-puede', motivo: step.motivo };
      case 'anular-en-el-servidor': {
        const cashSessionId = await openShiftOf(facts.terminalId);
        await apiClient.post(API_ENDPOINTS.sales.voidTicket(step.ventaId), {
          reason: v.reason,
          ...(v.autorizadoPor ? { cashierUserId: v.autorizadoPor } : {}),
          ...(cashSessionId ? { cashSessionId } : {}),
        });
        await markSynced(v.clientUuid).catch(ignore('no se marcó subida la fila de la cola'));
        await markLocalSaleTicketSynced(v.clientUuid, step.ventaId, step.ticketNumber).catch(ignore('no se anotó la venta del servidor'));
        await markLocalSaleTicketVoided(step.ventaId).catch(ignore('no se marcó anulada la copia local'));
        await olvidarUsoLocalDeCotizacion([v.clientUuid]).catch(ignore('no se olvidó el uso de la cotización'));
        await returnBills(v.clientUuid, cashSessionId);
        return { resultado: 'anulada', ticketNumber: step.ticketNumber };
      }
      case 'descartar': {
        const { data } = await apiClient.post<{ estado?: string }>(API_ENDPOINTS.sales.descartarDeLaCola(v.clientUuid), {
          reason: v.reason,
          ...(v.autorizadoPor ? { cashierUserId: v.autorizadoPor } : {}),
          ...(v.provisionalNumber ? { provisionalNumber: v.provisionalNumber } : {}),
          ...(cola.documentoFiscal ? { fiscalDocumentNumber: cola.documentoFiscal } : {}),
        });
        if (data?.estado !== 'descartada') continue;
        if (await discardHere(v, branchId, pausaMs)) {
          await returnBills(v.clientUuid, await openShiftOf(facts.terminalId));
          return { resultado: 'descartada' };
        }
        continue;
      }
      case 'descartar-en-la-caja': {
        if (await discardHere(v, branchId, pausaMs)) {
          await returnBills(v.clientUuid, await openShiftOf(facts.terminalId));
          return { resultado: 'descartada' };
        }
        if (!isCurrentlyOnline()) return { resultado: 'no-se-puede', motivo: voidRuleMessages.subidaSinRed };
        await pause(pausaMs);
        continue;
      }
      default:
        return { resultado: 'no-se-puede', motivo: VOID_UNDECIDED };
    }
  }
  return { resultado: 'no-se-puede', motivo: VOID_STILL_UPLOADING };
}

export interface PostedTicketVoid {
  /** The server's ticket id. */
  ticketId: string;
  /** The sale's client UUID, when known: the drawer's bills and the quote use are kept under it. */
  clientUuid?: string | null;
  terminalId: string | null;
  reason: string;
  autorizadoPor?: string | null;
}

export type PostedTicketVoidResult =
  | { anulada: true; avisoGaveta: string | null }
  | { anulada: false; motivo: string };

/**
 * Voids a ticket already on the server. Once the server accepted, the void stands: a
 * failure to refresh the drawer afterwards comes back as a warning of its own, never as a
 * failed void that would invite a second one.
 */
export async function voidPostedTicket(t: PostedTicketVoid): Promise<PostedTicketVoidResult> {
  if (!isCurrentlyOnline()) return { anulada: false, motivo: voidRuleMessages.subidaSinRed };
  try {
    await apiClient.post(API_ENDPOINTS.sales.voidTicket(t.ticketId), {
      reason: t.reason,
      ...(t.autorizadoPor ? { cashierUserId: t.autorizadoPor } : {}),
    });
  } catch (failure) {
    if (isRetryableBackendError(failure)) return { anulada: false, motivo: voidRuleMessages.subidaSinRed };
    return { anulada: false, motivo: failure instanceof Error ? failure.message : String(failure) };
  }
  const saleKey = t.clientUuid || t.ticketId;
  await markLocalSaleTicketVoided(t.ticketId).catch(ignore('no se marcó anulada la copia local'));
  let avisoGaveta: string | null = null;
  let sessionId: string | null = null;
  try {
    sessionId = t.terminalId ? ((await findLocalCashSessionByTerminal(t.terminalId))?.id ?? null) : null;
  } catch (failure) {
    avisoGaveta = drawerWarning(failure);
  }
  await returnBills(saleKey, sessionId);
  await olvidarUsoLocalDeCotizacion([...new Set([t.ticketId, saleKey])]).catch(ignore('no se olvidó el uso de la cotización'));
  if (sessionId) await refrescarFotoDeLaGaveta(sessionId).catch((failure: unknown) => (avisoGaveta = drawerWarning(failure)));
  return { anulada: true, avisoGaveta };
}

function drawerWarning(failure: unknown): string {
  const why = failure instanceof Error ? failure.message : String(failure);
  console.warn('[anular]', 'la venta quedó anulada pero no se refrescó la gaveta:', why);
  return `La venta quedó anulada, pero no se pudo refrescar la gaveta: ${why}`;
}
