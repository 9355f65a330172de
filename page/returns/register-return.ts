// Posting a return: to the back end at once under its client UUID, or kept on the till
// (upload queue and ticket cache) for the upload pass. A return whose credit note printed
// is always kept, never refused back to the cashier. No React here: `useRegisterReturn` wraps it.
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import { documentoDeVentaEnCola } from '../local-db/fiscal-journal';
import { decrementLocalPrescriptionItemDispensed } from '../local-db/prescriptions';
import { enqueuePendingTicket, isTicketQueued } from '../local-db/sale-queue';
import { findLocalSaleTicketById, upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { roundCents } from '../model/money';
import { postedSaleTicketSchema, returnTicketPayloadSchema, type PostedSaleTicket, type ReturnTicketPayload } from '../model/ticket-payload';
import { parseObject } from '../model/stored-json';
import { recordCallOutcome, setServerResponsive } from '../sync/connectivity';
import { cuerpoQueSube } from '../sync/queued-uploads';
import { cashSessionAwaitsUpload, SALE_POST_TIMEOUT_MS } from '../sales/register-sale';

const REFUSAL_WITHOUT_TEXT = 'rechazo del servidor';

/** A store-credit voucher the back end made for a CREDITO_FAVOR refund. */
export const storeCreditVoucherSchema = z.object({
  code: z.string().nullable().optional(),
  amountUsd: z.number().finite(),
}).passthrough();
export type StoreCreditVoucher = z.infer<typeof storeCreditVoucherSchema>;

const postedReturnItemSchema = z.object({
  id: z.union([z.string(), z.number()]).transform(String).optional(),
  referenceItemId: z.string().nullable().optional(),
  saleTicketItemId: z.string().nullable().optional(),
  productId: z.string().optional(),
  quantity: z.number().optional(),
}).passthrough();

/** The back end's answer to a posted return: its ticket, and the vouchers of any store credit. */
export const postedReturnSchema = postedSaleTicketSchema.and(z.object({
  items: z.array(postedReturnItemSchema).optional(),
  storeCreditVouchers: z.array(storeCreditVoucherSchema).optional(),
}));
export type PostedReturn = PostedSaleTicket & z.infer<typeof postedReturnSchema>;

export type RegisterReturnResult =
  | { online: true; ticket: PostedReturn }
  | { online: false; clientUuid: string; rechazadaPor?: string };

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** The live post: the payload less what stays on the till, under the return's UUID. */
export async function postReturn(payload: ReturnTicketPayload, timeoutMs = SALE_POST_TIMEOUT_MS): Promise<PostedReturn> {
  const body = cuerpoQueSube('return', payload as unknown as Record<string, never>);
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.sales.returns, body, { ...idempotent(payload.clientUuid), timeout: timeoutMs });
  const parsed = postedReturnSchema.safeParse(data);
  if (parsed.success) return parsed.data as PostedReturn;
  // The back end took the return: an odd answer must not turn it into a refusal.
  console.warn('[returns] la respuesta de la devolución no trae la forma de un ticket; se guarda con su id:', payload.clientUuid);
  return postedReturnSchema.parse({ id: payload.clientUuid, type: 'return' }) as PostedReturn;
}

/** The returned sale's prescriptions give back what the returned items had dispensed. */
async function giveBackPrescriptions(p: ReturnTicketPayload): Promise<void> {
  const saleId = p.referenceTicketId ?? p.referenceClientUuid;
  if (!saleId) return;
  let sale;
  try {
    sale = await findLocalSaleTicketById(saleId);
  } catch {
    return;
  }
  if (!sale) return;
  const payload = parseObject(sale.payload_json);
  if (!payload) {
    console.warn('[returns] payload_json del ticket original inválido:', saleId);
    return;
  }
  const saleItems = Array.isArray(payload.items) ? (payload.items as Record<string, unknown>[]) : [];
  for (const item of p.items) {
    const saleItem = saleItems.find((s) => item.saleTicketItemId !== undefined && s.id === item.saleTicketItemId)
      ?? saleItems.find((s) => item.saleTicketItemId === undefined && s.productId === item.productId);
    const prescriptionItemId = saleItem?.prescriptionItemId;
    if (typeof prescriptionItemId !== 'string' || prescriptionItemId === '') continue;
    try {
      await decrementLocalPrescriptionItemDispensed(prescriptionItemId, item.quantity);
    } catch (error) {
      console.warn('[returns] no se pudo decrementar dispensación local:', messageOf(error));
    }
  }
}

const noteTotalBs = (p: ReturnTicketPayload): number | null => {
  const n = p.emittedNote;
  return n ? roundCents(n.exemptBs + n.taxableBaseBs + n.vatBs) : null;
};

/** The queued return as the ticket cache shows it (negative refunds, the note's figures). */
export function localReturnTicket(p: ReturnTicketPayload): Record<string, unknown> {
  const refundsUsd = roundCents(p.refunds.reduce((s, r) => s + Math.abs(r.amountUsd), 0));
  const refundsBs = roundCents(p.refunds.reduce((s, r) => s + Math.abs(r.amountBs ?? 0), 0));
  return {
    id: p.clientUuid,
    clientUuid: p.clientUuid,
    status: 'finalized',
    type: 'return',
    totalUsd: refundsUsd,
    totalPaidUsd: refundsUsd,
    changeUsd: 0,
    igtfAmountUsd: 0,
    vatAmountUsd: 0,
    subtotalExemptBs: p.emittedNote?.exemptBs ?? null,
    subtotalTaxableBs: p.emittedNote?.taxableBaseBs ?? null,
    vatAmountBs: p.emittedNote?.vatBs ?? null,
    totalBs: noteTotalBs(p) ?? refundsBs,
    createdAt: p.clientCreatedAt || new Date().toISOString(),
    items: p.items.map((item, i) => ({
      id: `${p.clientUuid}::${i}`,
      productId: item.productId,
      saleTicketItemId: item.saleTicketItemId ?? null,
      referenceItemId: item.saleTicketItemId ?? null,
      quantity: item.quantity,
      unitPriceUsd: null,
      vatRate: null,
    })),
    payments: p.refunds.map((r, i) => ({
      id: `${p.clientUuid}::ref::${i}`,
      paymentMethod: r.paymentMethod,
      amountUsd: -Math.abs(r.amountUsd),
      amountBs: r.amountBs === undefined ? null : -Math.abs(r.amountBs),
    })),
    fiscalDocumentNumber: p.emittedNote?.documentNumber ?? null,
    referenceTicketId: p.referenceTicketId ?? null,
    referenceClientUuid: p.referenceClientUuid ?? null,
  };
}

/** Queue row first, then the cache: a second call finds the queued row and writes nothing again. */
async function keepOnTheTill(p: ReturnTicketPayload): Promise<void> {
  if (!(await isTicketQueued(p.clientUuid))) {
    await enqueuePendingTicket({
      clientUuid: p.clientUuid,
      cashSessionId: p.cashSessionId,
      terminalId: p.terminalId,
      branchId: p.branchId,
      customerId: p.storeCreditCustomerId,
      exchangeRateUsdBs: p.exchangeRateUsdBs,
      payload: p,
      type: 'return',
    });
  }
  const local = localReturnTicket(p);
  try {
    await upsertLocalSaleTicket({
      id: p.clientUuid, ticketNumber: null, provisionalNumber: null, terminalId: p.terminalId, branchId: p.branchId,
      cashSessionId: p.cashSessionId, customerId: p.storeCreditCustomerId, status: 'finalized', type: 'return',
      totalUsd: local.totalUsd as number, exchangeRateUsdBs: p.exchangeRateUsdBs, createdAt: local.createdAt as string,
      payload: local, syncStatus: 'pending',
    });
  } catch (error) {
    console.warn('[returns] no se pudo espejar la devolución en el cache local:', messageOf(error));
  }
  await giveBackPrescriptions(p);
}

async function keepPostedReturn(p: ReturnTicketPayload, ticket: PostedReturn): Promise<void> {
  try {
    const items = (ticket.items ?? p.items).map((item, i) => {
      const sent = p.items[i];
      const server = item as { referenceItemId?: string | null };
      return { ...item, referenceItemId: server.referenceItemId ?? sent?.saleTicketItemId ?? null };
    });
    await upsertLocalSaleTicket({
      id: ticket.id, ticketNumber: ticket.ticketNumber, provisionalNumber: null, terminalId: p.terminalId, branchId: p.branchId,
      cashSessionId: p.cashSessionId, customerId: p.storeCreditCustomerId, status: ticket.status, type: 'return',
      totalUsd: ticket.totalUsd, exchangeRateUsdBs: p.exchangeRateUsdBs, createdAt: ticket.createdAt ?? p.clientCreatedAt,
      payload: {
        ...ticket, type: 'return', clientUuid: p.clientUuid, items,
        referenceTicketId: p.referenceTicketId ?? null, referenceClientUuid: p.referenceClientUuid ?? null,
        fiscalDocumentNumber: p.emittedNote?.documentNumber ?? null,
      },
      syncStatus: 'synced',
    });
  } catch (error) {
    console.warn('[returns] no se pudo guardar la devolución confirmada en el cache local:', messageOf(error));
  }
  await giveBackPrescriptions(p);
}

/** Whether the return must wait for what it stands on: this till's shift, or the sale's document. */
async function mustQueue(p: ReturnTicketPayload): Promise<boolean> {
  if (await cashSessionAwaitsUpload(p.terminalId)) return true;
  const saleId = p.referenceTicketId ?? p.referenceClientUuid;
  try {
    return !!saleId && (await documentoDeVentaEnCola(saleId));
  } catch {
    return false;
  }
}

export interface RegisterReturnOptions {
  postTimeoutMs?: number;
}

/** The posting rule for one return. Rejects only for a refusal of a return without a printed note. */
export async function registerReturn(input: ReturnTicketPayload, options: RegisterReturnOptions = {}): Promise<RegisterReturnResult> {
  const p = returnTicketPayloadSchema.parse(input);
  if (await isTicketQueued(p.clientUuid)) return { online: false, clientUuid: p.clientUuid };
  if (await mustQueue(p)) {
    await keepOnTheTill(p);
    return { online: false, clientUuid: p.clientUuid };
  }
  let ticket: PostedReturn;
  try {
    ticket = await postReturn(p, options.postTimeoutMs);
  } catch (failure) {
    recordCallOutcome(failure, 'venta');
    const refusal = isRetryableBackendError(failure) ? null : messageOf(failure) || REFUSAL_WITHOUT_TEXT;
    if (refusal !== null && !p.emittedNote) throw failure;
    await keepOnTheTill(p);
    return { online: false, clientUuid: p.clientUuid, ...(refusal !== null ? { rechazadaPor: refusal } : {}) };
  }
  await keepPostedReturn(p, ticket);
  setServerResponsive('venta');
  return { online: true, ticket };
}
