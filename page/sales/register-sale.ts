// Posting a finished sale: to the back end at once under its client UUID, or kept on the
// till (upload queue and ticket cache) for the upload pass; in every case reflected in the
// local stock and prescriptions. The only rejection that reaches the cashier is a refusal
// before any document printed. No React here: `useRegisterSale` wraps this.
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isRetryableBackendError } from '../backend/errors';
import { applyLotPlan, planLocalSaleLots, type LotPlanEntry } from '../local-db/lots';
import { incrementLocalPrescriptionItemDispensed } from '../local-db/prescriptions';
import { enqueuePendingTicket, isTicketQueued } from '../local-db/sale-queue';
import { findLocalCashSessionByTerminal } from '../local-db/shifts';
import { upsertLocalSaleTicket } from '../local-db/ticket-cache';
import {
  postedSaleTicketSchema,
  type PostedSaleTicket,
  type RegisterSaleResult,
  type SaleTicketPayload,
} from '../model/ticket-payload';
import { recordCallOutcome, setServerResponsive } from '../sync/connectivity';
import { cuerpoQueSube } from '../sync/queued-uploads';
import { buildLocalSaleTicket, firstIssuedDocumentNumber, issuedDocumentNumber } from './register-sale-ticket';

export const SALE_POST_TIMEOUT_MS = 20_000;

const REFUSAL_WITHOUT_TEXT = 'rechazo del servidor';

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** The live post: the payload less `localDetail`, with `enLinea`, under the given key. */
export async function postSaleTicket(
  payload: SaleTicketPayload,
  idempotencyKey: string,
  timeoutMs = SALE_POST_TIMEOUT_MS,
): Promise<PostedSaleTicket> {
  const body = { ...cuerpoQueSube('sale', payload), enLinea: true };
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.sales.tickets, body, {
    ...idempotent(idempotencyKey),
    timeout: timeoutMs,
  });
  const parsed = postedSaleTicketSchema.safeParse(data);
  if (parsed.success) return parsed.data;
  // The back end took the sale: an odd answer must not turn it into a refusal.
  console.warn('[sales] la respuesta de la venta no trae la forma de un ticket; se guarda con el id de la venta:', idempotencyKey);
  return postedSaleTicketSchema.parse({ id: idempotencyKey });
}

/** True when the till's current shift has not reached the back end yet (false when unknown). */
export async function cashSessionAwaitsUpload(terminalId: string): Promise<boolean> {
  if (!terminalId) return false;
  try {
    return (await findLocalCashSessionByTerminal(terminalId))?.sync_status === 'pending';
  } catch {
    return false;
  }
}

/** The back end may have received the sale: a time-out, or an answer of 500 or more. */
export function isUploadUncertain(error: unknown): boolean {
  const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
  if (code === 'ECONNABORTED' || code === 'ETIMEDOUT') return true;
  const status = getHttpStatus(error);
  return status !== undefined && status >= 500;
}

/** The lots the sale's items take, first expiry first; a shortfall throws unless allowed or authorised. */
function planSaleStock(p: SaleTicketPayload, allowShortfall: boolean): Promise<LotPlanEntry[]> {
  return planLocalSaleLots(p.items, p.branchId, { allowShortfall });
}

async function applySaleStock(p: SaleTicketPayload, plan: readonly LotPlanEntry[]): Promise<void> {
  console.info('[stock] consumo local de la venta', JSON.stringify({
    branchId: p.branchId,
    pedido: p.items.map((i) => `${i.productId.slice(0, 8)}×${i.quantity}`),
    plan: plan.map((e) => `${e.lotId.slice(0, 8)}×${e.quantity}`),
  }));
  await applyLotPlan(plan);
}

export async function consumeLocalStockForSale(p: SaleTicketPayload, allowShortfall: boolean): Promise<void> {
  await applySaleStock(p, await planSaleStock(p, allowShortfall));
}

async function countPrescriptions(p: SaleTicketPayload): Promise<void> {
  for (const item of p.items) {
    if (!item.prescriptionItemId) continue;
    try {
      await incrementLocalPrescriptionItemDispensed(item.prescriptionItemId, item.quantity);
    } catch (error) {
      console.warn('[sales] no se pudo incrementar dispensación local:', messageOf(error));
    }
  }
}

async function keepPostedSale(p: SaleTicketPayload, ticket: PostedSaleTicket): Promise<void> {
  try {
    await upsertLocalSaleTicket({
      id: ticket.id,
      ticketNumber: ticket.ticketNumber,
      provisionalNumber: p.provisionalNumber || null,
      terminalId: p.terminalId,
      branchId: p.branchId,
      cashSessionId: p.cashSessionId,
      customerId: p.customerId ?? null,
      status: ticket.status,
      type: ticket.type,
      totalUsd: ticket.totalUsd,
      exchangeRateUsdBs: p.exchangeRateUsdBs,
      createdAt: ticket.createdAt ?? p.clientCreatedAt,
      payload: {
        ...ticket,
        changeBs: p.changeBs,
        changeRestMethod: p.changeRestMethod,
        changeRoundingBs: p.changeRoundingBs,
        changeUsdGiven: p.changeUsdGiven,
        fiscalDocumentNumber: firstIssuedDocumentNumber(p.emittedDocuments),
      },
      syncStatus: 'synced',
    });
  } catch (error) {
    // The back end holds the sale: the cache is a convenience, the pulls bring it back.
    console.error('[sales] la venta se registró en el servidor pero no se pudo guardar su copia local:', messageOf(error));
  }
  try {
    await consumeLocalStockForSale(p, true);
  } catch (error) {
    console.warn('[sales] no se pudo decrementar lot local tras venta online:', messageOf(error));
  }
  await countPrescriptions(p);
}

/**
 * Queue row first, then stock, then the cache: a failure half way leaves a queued sale
 * that a second call recognises (never a sale whose stock went without it being queued).
 */
async function keepOnTheTill(p: SaleTicketPayload, subidaIncierta: boolean | undefined): Promise<void> {
  const issued = issuedDocumentNumber(p.emittedDocuments);
  // Without a document a shortfall refuses the sale here, before anything is written.
  const plan = await planSaleStock(p, issued !== null).catch((error: unknown) => {
    if (issued === null) throw error;
    console.warn(`[sales] no se pudo descontar el stock local de una venta YA FACTURADA (${issued}); el bootstrap reconcilia:`, messageOf(error));
    return null;
  });
  await enqueuePendingTicket({
    clientUuid: p.clientUuid,
    cashSessionId: p.cashSessionId,
    terminalId: p.terminalId,
    branchId: p.branchId,
    customerId: p.customerId ?? null,
    exchangeRateUsdBs: p.exchangeRateUsdBs,
    payload: p,
  });
  if (plan) {
    try {
      await applySaleStock(p, plan);
    } catch (error) {
      console.warn(`[sales] no se pudo descontar el stock local de la venta en cola (${issued ?? 'sin documento'}); el bootstrap reconcilia:`, messageOf(error));
    }
  }
  const ticket = buildLocalSaleTicket(p, firstIssuedDocumentNumber(p.emittedDocuments));
  await upsertLocalSaleTicket({
    id: p.clientUuid,
    ticketNumber: null,
    provisionalNumber: p.provisionalNumber || null,
    terminalId: p.terminalId,
    branchId: p.branchId,
    cashSessionId: p.cashSessionId,
    customerId: p.customerId ?? null,
    status: 'finalized',
    type: 'sale',
    totalUsd: ticket.totalUsd,
    exchangeRateUsdBs: p.exchangeRateUsdBs,
    createdAt: ticket.createdAt,
    payload: subidaIncierta === undefined ? ticket : { ...ticket, subidaIncierta },
    syncStatus: 'pending',
  });
  await countPrescriptions(p);
}

async function keepAfterFailedPost(p: SaleTicketPayload, failure: unknown): Promise<RegisterSaleResult> {
  // What the post met shows on the top bar: a slow server, a lost network, or one that answered.
  recordCallOutcome(failure, 'venta');
  const refusal = isRetryableBackendError(failure) ? null : messageOf(failure) || REFUSAL_WITHOUT_TEXT;
  if (refusal !== null && issuedDocumentNumber(p.emittedDocuments) === null) throw failure;
  const uncertain = isUploadUncertain(failure);
  await keepOnTheTill(p, uncertain);
  return {
    online: false,
    clientUuid: p.clientUuid,
    enSegundoPlano: uncertain,
    ...(refusal !== null ? { rechazadaPor: refusal } : {}),
  };
}

export interface RegisterSaleOptions {
  /** The live post's limit; tests shorten it. */
  postTimeoutMs?: number;
}

/** The posting rule for one finished sale. Rejects only for a refusal before any document, or a failed queue write. */
export async function registerSale(p: SaleTicketPayload, options: RegisterSaleOptions = {}): Promise<RegisterSaleResult> {
  // A retry after a partial failure: the sale is already the queue's, nothing is written again.
  if (await isTicketQueued(p.clientUuid)) return { online: false, clientUuid: p.clientUuid };
  if (await cashSessionAwaitsUpload(p.terminalId)) {
    await keepOnTheTill(p, undefined);
    return { online: false, clientUuid: p.clientUuid };
  }
  let ticket: PostedSaleTicket;
  try {
    ticket = await postSaleTicket(p, p.clientUuid, options.postTimeoutMs);
  } catch (failure) {
    return keepAfterFailedPost(p, failure);
  }
  await keepPostedSale(p, ticket);
  setServerResponsive('venta');
  return { online: true, ticket };
}
