// Finding the sale a customer brings back: by the number printed on the receipt (ticket,
// provisional or fiscal invoice number), on this till first and on the back end when it
// answers, never confusing a sale of another till that shares the number. An outage is
// told apart from "not found" in every message.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isNetworkError } from '../backend/errors';
import {
  findLocalSaleTicketById, findLocalSaleTicketByNumber, findLocalSaleTicketByNumberInBranch,
  findLocalSaleTicketsByNumberInBranch, upsertLocalSaleTicket, type LocalSaleTicketRow,
} from '../local-db/ticket-cache';
import { readCachedPayload } from '../local-db/stored-payloads';
import { listLocalTerminals, type LocalTerminalRow } from '../local-db/till-store';
import { roundCents } from '../model/money';

/** A number the back end may send as text; 0 when it is neither. */
const lenient = z.preprocess((v) => {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
}, z.number());
const optionalNumber = z.preprocess((v) => {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isFinite(n) ? n : null;
}, z.number().nullable());
const optionalText = z.preprocess(
  (v) => (typeof v === 'number' && Number.isFinite(v) ? String(v) : typeof v === 'string' && v !== '' ? v : null),
  z.string().nullable(),
);

export const saleItemSchema = z.object({
  id: optionalText,
  productId: z.string(),
  productSku: optionalText,
  productName: optionalText,
  unitPriceUsd: lenient,
  vatRate: lenient,
  /** × 100 (15 for 15 %). */
  discountPercent: lenient,
  quantity: lenient,
  lotId: optionalText,
  requiresRx: z.boolean().optional(),
  prescriptionItemId: optionalText,
}).passthrough();

export const salePaymentSchema = z.preprocess(
  (v) => (v && typeof v === 'object' && !('paymentMethod' in v) && 'method' in v ? { ...v, paymentMethod: (v as { method: unknown }).method } : v),
  z.object({
    paymentMethod: z.string(),
    amountUsd: lenient,
    amountBs: lenient,
    cardType: optionalText,
    posTerminalCode: optionalText,
  }).passthrough(),
);

export const saleCustomerSchema = z.object({
  documentType: optionalText,
  documentNumber: optionalText,
  fullName: optionalText,
}).passthrough();

/** A sale as the back end (or the till's copy of it) describes it. Unknown keys are kept. */
export const saleTicketSchema = z.object({
  id: z.union([z.string().min(1), z.number()]).transform(String),
  clientUuid: optionalText.optional(),
  ticketNumber: z.union([z.number(), z.string()]).nullable().default(null),
  provisionalNumber: optionalText.default(null),
  terminalId: optionalText.default(null),
  branchId: optionalText.default(null),
  status: z.string().default('finalized'),
  type: z.string().default('sale'),
  createdAt: optionalText.default(null),
  items: z.array(saleItemSchema).default([]),
  payments: z.array(salePaymentSchema).default([]),
  customer: saleCustomerSchema.nullable().default(null),
  fiscalDocumentNumber: optionalText.default(null),
  fiscalDocumentDate: optionalText.default(null),
  fiscalMachineSerial: optionalText.default(null),
  facturaDeContingencia: optionalText.default(null),
  exchangeRateUsdBs: optionalNumber.default(null),
  priceRateUsdBs: optionalNumber.default(null),
  totalUsd: lenient.default(0),
  totalBs: optionalNumber.default(null),
  igtfAmountUsd: lenient.default(0),
  igtfAmountBs: optionalNumber.default(null),
  igtfBaseBs: optionalNumber.default(null),
  igtfRate: optionalNumber.default(null),
  subtotalExemptBs: optionalNumber.default(null),
  subtotalTaxableBs: optionalNumber.default(null),
  vatAmountBs: optionalNumber.default(null),
}).passthrough();

export type SaleTicket = z.infer<typeof saleTicketSchema>;
export type SaleItem = SaleTicket['items'][number];
export type SaleSource = 'pending' | 'local' | 'backend';
export type SaleForReturn = SaleTicket & { source: SaleSource };

export const candidateSchema = z.object({
  coincidePor: z.array(z.enum(['factura', 'ticket', 'provisional'])),
  customerDocument: z.string().nullable(),
  customerName: z.string().nullable(),
  deEstaCaja: z.boolean(),
  fecha: z.string().nullable(),
  fiscalDocumentNumber: z.string().nullable(),
  id: z.string(),
  machineSerial: z.string().nullable(),
  pendiente: z.boolean(),
  provisionalNumber: z.string().nullable(),
  status: z.string(),
  terminalCode: z.string().nullable(),
  terminalId: z.string().nullable(),
  terminalName: z.string().nullable(),
  ticketNumber: z.union([z.number(), z.string()]).nullable(),
  totalBs: z.number(),
  totalUsd: z.number(),
  type: z.enum(['sale', 'return']),
});
export type SaleCandidate = z.infer<typeof candidateSchema>;

export const notFoundText = (typed: string): string =>
  `No se encontró el ticket "${typed}" en esta sucursal. Verifique el número impreso.`;
export const offlineNotFoundText = (typed: string): string =>
  `Sin conexión con el servidor y el ticket "${typed}" no está entre los datos guardados en esta caja. `
  + 'Reintente cuando vuelva la conexión, o busque por el número provisional impreso en el ticket.';
export const INCOMPLETE_OFFLINE =
  'Sin conexión con el servidor y esa venta no está completa en esta caja. Reintente cuando vuelva la conexión.';

/** Trimmed, without a leading "#" and without leading zeros before a digit. */
export function normalizeSaleNumber(text: string): string {
  return text.trim().replace(/^#/, '').trim().replace(/^0+(?=\d)/, '');
}

/** What of a sale matches the typed text. */
export function matchesOf(
  sale: { fiscalDocumentNumber: string | null; ticketNumber: number | string | null; provisionalNumber: string | null },
  typed: string,
): SaleCandidate['coincidePor'] {
  const wanted = normalizeSaleNumber(typed);
  const bare = typed.trim().replace(/^#/, '').trim().toUpperCase();
  const found: SaleCandidate['coincidePor'] = [];
  if (wanted && sale.fiscalDocumentNumber !== null && normalizeSaleNumber(sale.fiscalDocumentNumber) === wanted) found.push('factura');
  if (wanted && sale.ticketNumber !== null && normalizeSaleNumber(String(sale.ticketNumber)) === wanted) found.push('ticket');
  if (bare && sale.provisionalNumber !== null && sale.provisionalNumber.toUpperCase() === bare) found.push('provisional');
  return found;
}

/** The till's copy of a sale, parsed; null for a damaged payload (taken as missing). */
function readLocalSale(row: LocalSaleTicketRow): SaleTicket | null {
  const payload = readCachedPayload(row);
  if (!payload) return null;
  const parsed = saleTicketSchema.safeParse({
    ticketNumber: row.ticket_number, provisionalNumber: row.provisional_number, terminalId: row.terminal_id, branchId: row.branch_id,
    status: row.status, type: row.type, createdAt: row.created_at, totalUsd: row.total_usd, exchangeRateUsdBs: row.exchange_rate_usd_bs,
    ...payload,
    id: row.id,
  });
  return parsed.success ? parsed.data : null;
}

const isQueued = (row: LocalSaleTicketRow): boolean => row.sync_status !== 'synced';
const isComplete = (sale: SaleTicket): boolean => sale.items.length > 0 && sale.payments.length > 0;

/** The local copy as a sale for a return: queued → "pending", complete → "local", else null. */
function localAnswer(row: LocalSaleTicketRow | null, acceptIncompleteQueued: boolean): SaleForReturn | null {
  if (!row) return null;
  const sale = readLocalSale(row);
  if (!sale) return null;
  if (isComplete(sale)) return { ...sale, source: isQueued(row) ? 'pending' : 'local' };
  return acceptIncompleteQueued && isQueued(row) ? { ...sale, source: 'pending' } : null;
}

type Remote = { kind: 'found'; sale: SaleForReturn } | { kind: 'missing' } | { kind: 'offline' };

async function askBackend(path: string): Promise<Remote> {
  try {
    const { data } = await apiClient.get<unknown>(path);
    const parsed = saleTicketSchema.safeParse(data);
    if (!parsed.success) throw new Error('El servidor respondió una venta ilegible.');
    return { kind: 'found', sale: { ...parsed.data, source: 'backend' } };
  } catch (error) {
    const status = getHttpStatus(error);
    if (status === 404) return { kind: 'missing' };
    if (status === undefined && isNetworkError(error)) return { kind: 'offline' };
    throw error;
  }
}

const isNumeric = (text: string): boolean => text !== '' && Number.isFinite(Number(text));

/** The sale printed with this number (ticket, provisional or fiscal), of this till first. */
export async function findSaleForReturn(terminalId: string, branchId: string, text: string): Promise<SaleForReturn> {
  const typed = text.trim();
  const numeric = isNumeric(typed);
  const own = localAnswer(await findLocalSaleTicketByNumber(terminalId, typed), true);
  if (own) return own;
  let offline = false;
  const remote = async (path: string): Promise<SaleForReturn | null> => {
    if (offline) return null;
    const answer = await askBackend(path);
    if (answer.kind === 'offline') offline = true;
    return answer.kind === 'found' ? answer.sale : null;
  };
  if (numeric) {
    const found = await remote(API_ENDPOINTS.sales.ticketByNumber(terminalId, Number(typed)));
    if (found) return found;
  }
  const inBranch = localAnswer(await findLocalSaleTicketByNumberInBranch(branchId, typed), false);
  if (inBranch) return inBranch;
  const paths = [
    API_ENDPOINTS.sales.ticketByProvisional(branchId, typed, terminalId),
    ...(numeric ? [API_ENDPOINTS.sales.ticketByBranchNumber(branchId, Number(typed), terminalId)] : []),
    API_ENDPOINTS.sales.ticketByFiscal(branchId, typed, terminalId),
  ];
  for (const path of paths) {
    const found = await remote(path);
    if (found) return found;
  }
  throw new Error(offline ? offlineNotFoundText(typed) : notFoundText(typed));
}

/** One local copy as a candidate of the typed text. */
export function localCandidate(row: LocalSaleTicketRow, typed: string, terminalId: string, tills: readonly LocalTerminalRow[]): SaleCandidate | null {
  const sale = readLocalSale(row);
  if (!sale) return null;
  const till = tills.find((t) => t.id === row.terminal_id);
  const payload = readCachedPayload(row) ?? {};
  const emitted = Array.isArray(payload.emittedDocuments) ? (payload.emittedDocuments as { machineSerial?: unknown }[]) : [];
  const firstSerial = typeof emitted[0]?.machineSerial === 'string' ? emitted[0].machineSerial : null;
  const rate = sale.exchangeRateUsdBs ?? 0;
  const doc = sale.customer?.documentNumber ? `${sale.customer.documentType ?? 'V'}-${sale.customer.documentNumber}` : null;
  return {
    coincidePor: matchesOf(sale, typed),
    customerDocument: doc,
    customerName: sale.customer?.fullName ?? null,
    deEstaCaja: row.terminal_id === terminalId,
    fecha: sale.createdAt,
    fiscalDocumentNumber: sale.fiscalDocumentNumber,
    id: row.id,
    machineSerial: sale.fiscalMachineSerial ?? firstSerial,
    pendiente: isQueued(row),
    provisionalNumber: sale.provisionalNumber,
    status: sale.status,
    terminalCode: till?.code ?? null,
    terminalId: row.terminal_id,
    terminalName: till?.name ?? null,
    ticketNumber: sale.ticketNumber,
    totalBs: sale.totalBs ?? roundCents(sale.totalUsd * rate),
    totalUsd: sale.totalUsd,
    type: sale.type === 'return' ? 'return' : 'sale',
  };
}

export const SEARCH_TIMEOUT_MS = 8_000;

/** Every sale of the branch this number may be: the back end's, then this till's still queued ones it does not know. */
export async function searchSalesByNumber(terminalId: string, branchId: string, text: string): Promise<SaleCandidate[]> {
  let local: SaleCandidate[] = [];
  try {
    const [rows, tills] = await Promise.all([findLocalSaleTicketsByNumberInBranch(branchId, terminalId, text), listLocalTerminals(branchId)]);
    local = rows.flatMap((row) => localCandidate(row, text, terminalId, tills) ?? []);
  } catch (error) {
    console.warn('[devoluciones]', 'no se pudieron leer las ventas de esta caja:', error instanceof Error ? error.message : error);
  }
  let server: SaleCandidate[];
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.sales.buscar, {
      params: { branchId, numero: text.trim().replace(/^#/, '').trim(), terminalId, tipo: 'cualquiera' },
      timeout: SEARCH_TIMEOUT_MS,
    });
    const parsed = z.array(candidateSchema).safeParse(data);
    if (!parsed.success) throw new Error('El servidor respondió una lista de ventas ilegible.');
    server = parsed.data;
  } catch (error) {
    const status = getHttpStatus(error);
    if (status === undefined || status >= 500) return local;
    throw error;
  }
  const known = new Set(server.map((c) => c.id));
  return [...server, ...local.filter((c) => c.pendiente && !known.has(c.id))];
}

/** The sale chosen in the chooser: the till's copy when it is queued or complete, else the back end's. */
export async function loadSaleForReturn(saleId: string): Promise<SaleForReturn> {
  const row = await findLocalSaleTicketById(saleId);
  const local = row ? localAnswer(row, true) : null;
  if (local) return local;
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.sales.ticketById(saleId));
    const parsed = saleTicketSchema.safeParse(data);
    if (!parsed.success) throw new Error('El servidor respondió una venta ilegible.');
    return { ...parsed.data, source: 'backend' };
  } catch (error) {
    if (getHttpStatus(error) === undefined && isNetworkError(error)) throw new Error(INCOMPLETE_OFFLINE);
    throw error;
  }
}

/** The till's own copy of a sale by id, parsed, with its queue state; null when missing or damaged. */
export async function readLocalSaleCopy(saleId: string): Promise<{ sale: SaleTicket; syncStatus: string; ticketNumber: number | string | null } | null> {
  const row = await findLocalSaleTicketById(saleId);
  const sale = row ? readLocalSale(row) : null;
  return row && sale ? { sale, syncStatus: row.sync_status, ticketNumber: row.ticket_number } : null;
}

/** A sale found on the back end, kept on the till so a return in progress survives a reload. */
export async function keepSaleCopy(sale: SaleForReturn): Promise<void> {
  const payload: Record<string, unknown> = { ...sale };
  delete payload.source;
  await upsertLocalSaleTicket({
    id: sale.id, ticketNumber: sale.ticketNumber, provisionalNumber: sale.provisionalNumber, terminalId: sale.terminalId ?? '',
    branchId: sale.branchId ?? '', cashSessionId: typeof sale.cashSessionId === 'string' ? sale.cashSessionId : '',
    customerId: typeof sale.customerId === 'string' ? sale.customerId : null, status: sale.status, type: sale.type,
    totalUsd: sale.totalUsd, exchangeRateUsdBs: sale.exchangeRateUsdBs ?? 0, createdAt: sale.createdAt ?? new Date().toISOString(),
    payload, syncStatus: 'synced',
  });
}

export type FiscalNumberAnswer = { kind: 'answered'; number: string | null } | { kind: 'unanswered' };

/** Whether the back end knows an invoice printed for the sale after the till's copy was made. */
export async function fetchSaleFiscalNumber(saleId: string): Promise<FiscalNumberAnswer> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.sales.ticketById(saleId));
    const parsed = saleTicketSchema.safeParse(data);
    return { kind: 'answered', number: parsed.success ? parsed.data.fiscalDocumentNumber : null };
  } catch (error) {
    if (getHttpStatus(error) === 404) return { kind: 'answered', number: null };
    return { kind: 'unanswered' };
  }
}
