// Invoicing later: a sale the server holds without a fiscal document gets its invoice
// here, with the same before-and-after counter check as the checkout, and its number is
// registered with the server or queued. An invoice that may have printed is never
// printed again: the attempt row and the printer's counter decide, and when they cannot,
// the cashier is told to wait for the printer.
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { beginEmissionAttempt, discardEmissionAttempt, emissionOfSale, markEmissionDone } from '../local-db/emission-journal';
import { enqueueNoteRegistration, listPendingNoteRegistrations } from '../local-db/fiscal-journal';
import { findActiveLocalPaymentMethods } from '../local-db/payment-methods';
import { listPendingTickets } from '../local-db/sale-queue';
import { anotarFacturaDiferida, findLocalSaleTicketById } from '../local-db/ticket-cache';
import { readCachedPayload } from '../local-db/stored-payloads';
import { roundCents, roundUsd4 } from '../model/money';
import { parseObject } from '../model/stored-json';
import { verifyFiscalSerial } from './binding';
import type { InvoiceRequest } from './commands';
import { emitFiscalInvoice, type FiscalEmissionResult } from './emit';
import { counterProbeOf } from './methods/emission-recovery';
import { verifyHkaEmission } from './methods/hka_fiscal.method';
import { failureText, runFiscalCommand, type FiscalTurn } from './queue';
import { readFiscalStatus } from './reports';
import { loadFiscalPrinterSettings } from './settings';

const money = z.coerce.number().catch(0);
const textOrNull = z.union([z.string(), z.number()]).transform(String).nullish().catch(null).transform((v) => v ?? null);

export const serverSaleSchema = z.object({
  id: z.string(),
  clientUuid: textOrNull,
  provisionalNumber: textOrNull,
  ticketNumber: textOrNull,
  totalUsd: money,
  totalBs: money,
  customer: z.object({ documentType: z.string().catch(''), documentNumber: z.string().catch(''), fullName: z.string().catch('') }).nullish().catch(null),
  createdAt: textOrNull,
  exchangeRateUsdBs: money,
  priceRateUsdBs: money,
  items: z.array(z.object({
    productName: z.string().catch(''),
    unitPriceUsd: money,
    discountPercent: money,
    quantity: money,
    vatRate: money,
  })).catch([]),
  payments: z.array(z.object({
    paymentMethod: z.string().catch(''),
    amountUsd: money,
    amountBs: z.coerce.number().nullish().catch(null),
    isFx: z.boolean().catch(false),
  })).catch([]),
  igtfAmountBs: money,
  igtfBaseBs: money,
});

/** A sale of the branch that the server holds without a fiscal document. */
export type ServerSale = z.infer<typeof serverSaleSchema>;

export async function fetchPendingFiscalSales(branchId: string): Promise<ServerSale[]> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.sales.pendingFiscal, { params: { branchId } });
  const list = z.object({ data: z.array(z.unknown()) }).parse(data).data;
  return list.flatMap((row) => {
    const sale = serverSaleSchema.safeParse(row);
    return sale.success ? [sale.data] : [];
  });
}

export interface EmissionOptions {
  terminalCode: string | null;
  igtfEnabled: boolean;
  /** The till's payment methods, for each payment's kind, currency and fiscal medium. */
  methods: readonly { code: string; kind: string; currency: string; fiscal_medium: number | null }[];
}

/** The invoice of a server sale, less the port. */
export function serverSaleToEmission(sale: ServerSale, options: EmissionOptions): Omit<InvoiceRequest, 'port'> & { igtfEnabled: boolean; igtfBs: number } {
  const rate = sale.exchangeRateUsdBs;
  const dollars = (fx: boolean) => roundUsd4(sale.payments.filter((p) => p.isFx === fx).reduce((sum, p) => sum + p.amountUsd, 0));
  return {
    lines: sale.items.map((i) => ({ name: i.productName, unitPrice: i.unitPriceUsd, quantity: i.quantity, vatRate: i.vatRate, discount: i.discountPercent / 100 })),
    exchangeRateUsdBs: rate,
    ...(sale.priceRateUsdBs > 0 ? { tasaDePreciosUsdBs: sale.priceRateUsdBs } : {}),
    customer: sale.customer ? { doc: `${sale.customer.documentType}-${sale.customer.documentNumber}`, name: sale.customer.fullName } : null,
    fxPaidUsd: dollars(true),
    bsPaidUsd: dollars(false),
    provisional: sale.provisionalNumber,
    terminalCode: options.terminalCode,
    igtfEnabled: options.igtfEnabled,
    cobroIgtf: sale.igtfAmountBs > 0,
    igtfBs: sale.igtfAmountBs,
    ...(sale.igtfBaseBs > 0 ? { igtfBaseBs: sale.igtfBaseBs } : {}),
    payments: sale.payments.map((p) => {
      const method = options.methods.find((m) => m.code === p.paymentMethod);
      return {
        method: p.paymentMethod,
        amountUsd: p.amountUsd,
        amountBs: p.amountBs ?? roundCents(p.amountUsd * rate),
        isFx: p.isFx,
        ...(method ? { kind: method.kind, currency: method.currency, fiscalMedium: method.fiscal_medium } : {}),
      };
    }),
  };
}

export const PRINTER_NOT_BOUND = 'Impresora fiscal no vinculada:';

/** Prints the sale's invoice on the printer bound to this till; a printer not bound prints nothing. */
export async function invoiceServerSale(port: string, sale: ServerSale, terminalCode: string | null, turn?: FiscalTurn): Promise<FiscalEmissionResult> {
  const check = await verifyFiscalSerial(port, { turn });
  if (!check.ok) return { success: false, invoiceNumber: null, commands: [], message: `${PRINTER_NOT_BOUND} ${check.message}`, raw: null };
  const [methods, settings] = await Promise.all([findActiveLocalPaymentMethods(), loadFiscalPrinterSettings(turn)]);
  const { igtfEnabled: _igtf, igtfBs: _bs, ...request } = serverSaleToEmission(sale, { terminalCode, igtfEnabled: settings.igtfEnabled, methods });
  return emitFiscalInvoice({ port, ...request }, turn);
}

const documentBody = (number: string, emittedAt: string, rawResponse: unknown) => ({
  documentType: 'hka_fiscal', documentNumber: number, emittedAt, rawResponse: rawResponse ?? null,
});

export async function attachFiscalDocument(saleId: string, number: string, emittedAt: string, rawResponse: unknown = null): Promise<void> {
  await apiClient.post(API_ENDPOINTS.sales.attachDocument(saleId), documentBody(number, emittedAt, rawResponse), idempotent(`factura-diferida:${saleId}`));
}

/** Registers the invoice with the server, else queues the registration; a failure of the queue propagates. */
export async function attachOrQueueFiscalDocument(saleId: string, number: string, emittedAt: string, rawResponse: unknown = null): Promise<'registrada' | 'en_cola'> {
  try {
    await attachFiscalDocument(saleId, number, emittedAt, rawResponse);
    return 'registrada';
  } catch (failure) {
    console.warn('[facturar después] el registro queda en la cola:', failure instanceof Error ? failure.message : failure);
    await enqueueNoteRegistration({
      clientUuid: `factura-diferida:${saleId}`, kind: 'sale_document', noteId: saleId, documentNumber: number,
      payload: documentBody(number, emittedAt, rawResponse),
    });
    return 'en_cola';
  }
}

/** The invoice this till already printed for the sale: a queued registration, else the local copy's. */
export async function knownFiscalDocument(saleId: string): Promise<{ number: string; emittedAt: string } | null> {
  const queued = (await listPendingNoteRegistrations().catch(() => []))
    .find((r) => r.kind === 'sale_document' && r.note_id === saleId && typeof r.document_number === 'string' && r.document_number !== '');
  if (queued) return { number: String(queued.document_number), emittedAt: String(queued.created_at ?? new Date().toISOString()) };
  const copy = await findLocalSaleTicketById(saleId).catch(() => null);
  const payload = copy ? readCachedPayload(copy) : null;
  const number = payload?.fiscalDocumentNumber;
  if (typeof number === 'string' ? number.trim() === '' : typeof number !== 'number') return null;
  const date = payload?.fiscalDocumentDate;
  return { number: String(number), emittedAt: typeof date === 'string' && date ? date : new Date().toISOString() };
}

/** A sale still in this till's upload queue without a fiscal document. */
export interface QueuedSaleWithoutDocument {
  clientUuid: string;
  provisionalNumber: string | null;
  cliente: string | null;
  createdAt: string;
  metodos: string[];
  totalUsd: number;
}

const queuedPayload = z.object({
  provisionalNumber: z.string().nullish().catch(null),
  fiscalDocumentNumber: z.union([z.string(), z.number()]).nullish().catch(null),
  emittedDocuments: z.array(z.object({ documentNumber: z.union([z.string(), z.number()]).nullish().catch(null), status: z.string().nullish().catch(null) }).catch({ documentNumber: null, status: null })).catch([]),
  payments: z.array(z.object({ paymentMethod: z.string().catch('') }).catch({ paymentMethod: '' })).catch([]),
  localDetail: z.object({ customer: z.object({ fullName: z.string().catch('') }).nullish().catch(null), totalUsd: money }).nullish().catch(null),
});

export async function listQueuedSalesWithoutDocument(): Promise<QueuedSaleWithoutDocument[]> {
  const rows = (await listPendingTickets()).filter((r) => r.type === 'sale');
  return rows.flatMap((row) => {
    const p = queuedPayload.safeParse(parseObject(row.payload_json) ?? {});
    if (!p.success) return [];
    const printed = p.data.emittedDocuments.some((d) => d.documentNumber != null && String(d.documentNumber).trim() !== '' && (d.status == null || d.status === 'emitted'));
    if (printed || (p.data.fiscalDocumentNumber != null && String(p.data.fiscalDocumentNumber).trim() !== '')) return [];
    return [{
      clientUuid: row.client_uuid,
      provisionalNumber: row.provisional_number ?? p.data.provisionalNumber ?? null,
      cliente: p.data.localDetail?.customer?.fullName || null,
      createdAt: row.created_at,
      metodos: p.data.payments.map((x) => x.paymentMethod).filter(Boolean),
      totalUsd: p.data.localDetail?.totalUsd ?? 0,
    }];
  });
}

export type InvoiceOutcome = {
  severity: 'success' | 'warning' | 'error' | 'info';
  message: string;
  /** The sale leaves the list (invoiced, or already invoiced). */
  quitar: boolean;
  /** The list is read again from the server. */
  refrescar?: boolean;
};

export const NO_FISCAL_PORT = 'No hay puerto de impresora fiscal configurado.';
export const ALREADY_INVOICED_ELSEWHERE = 'Esa venta ya tiene su factura (se registró desde el administrativo). No se imprimió otra.';

export const ALREADY_PRINTED_HERE =
  'No se pudo facturar: esta caja ya tiene un documento emitido para esta venta. No se imprime otra: revise «Documentos que quedaron a medias».';

export interface InvoiceContext {
  branchId: string;
  terminalCode: string | null;
  serial?: string | null;
}

const now = () => new Date().toISOString();

/** Records the printed invoice in the local copy of the sale; a failure is only logged. */
async function noteInTheMirror(sale: ServerSale, number: string, at: string, serial: string | null): Promise<void> {
  try {
    await anotarFacturaDiferida(
      {
        id: sale.id, clientUuid: sale.clientUuid ?? sale.id, provisionalNumber: sale.provisionalNumber, terminalId: '', branchId: '', cashSessionId: '',
        totalUsd: sale.totalUsd, exchangeRateUsdBs: sale.exchangeRateUsdBs, ...(sale.createdAt ? { createdAt: sale.createdAt } : {}),
      },
      number, at, serial,
    );
  } catch (failure) {
    console.warn('[facturar después] no se pudo anotar en el espejo:', failure instanceof Error ? failure.message : failure);
  }
}

async function stillPending(sale: ServerSale, branchId: string): Promise<boolean> {
  try {
    return (await fetchPendingFiscalSales(branchId)).some((s) => s.id === sale.id);
  } catch {
    return true; // without the server the till's own journal decides
  }
}

/** An invoice that came out earlier (at checkout or in a try left undecided): registered, never printed again. */
async function settleEarlierPrint(sale: ServerSale, key: string, number: string, serial: string | null): Promise<InvoiceOutcome> {
  const at = now();
  await noteInTheMirror(sale, number, at, serial);
  let how: 'registrada' | 'en_cola';
  try {
    how = await attachOrQueueFiscalDocument(sale.id, number, at);
  } catch {
    return { severity: 'error', quitar: false, message: `La factura N° ${number} ya había salido, pero no se pudo registrar ni dejar en la cola. No la facture de nuevo.` };
  }
  await markEmissionDone(key, number);
  return {
    severity: how === 'registrada' ? 'success' : 'warning',
    quitar: true,
    message: how === 'registrada'
      ? `La factura N° ${number} ya había salido: se registró sin imprimir otra.`
      : `La factura N° ${number} ya había salido: no se imprimió otra y el registro quedó en la cola, sube solo.`,
  };
}

/** "Facturar" of a server sale. Holds the fiscal printer from the journal's verdict to this print's. */
export async function invoiceLater(sale: ServerSale, ctx: InvoiceContext): Promise<InvoiceOutcome> {
  const { port } = await loadFiscalPrinterSettings();
  if (!port) return { severity: 'error', quitar: false, message: NO_FISCAL_PORT };
  if (!(await stillPending(sale, ctx.branchId))) return { severity: 'warning', quitar: true, refrescar: true, message: ALREADY_INVOICED_ELSEWHERE };
  const key = sale.clientUuid ?? sale.id;
  return runFiscalCommand(async (turn) => {
    const earlier = await emissionOfSale(key);
    if (earlier && (earlier.status === 'in_flight' || earlier.status === 'orphan')) {
      const verdict = earlier.status === 'orphan' && earlier.document_number
        ? { state: 'printed' as const, documentNumber: earlier.document_number }
        : await verifyHkaEmission(counterProbeOf(earlier), key, turn);
      if (verdict.state === 'unknown') {
        return { severity: 'error', quitar: false, message: `Esta venta se intentó facturar al cobrar y no se sabe si la factura salió: ${verdict.reason} No se imprime otra hasta saberlo.` };
      }
      if (verdict.state === 'printed') return settleEarlierPrint(sale, key, verdict.documentNumber, earlier.machine_serial);
      await discardEmissionAttempt(key);
    }
    const known = await knownFiscalDocument(sale.id);
    if (known) {
      try {
        await attachOrQueueFiscalDocument(sale.id, known.number, known.emittedAt);
      } catch (failure) {
        console.warn('[facturar después] no se dejó en la cola:', failure);
      }
      return { severity: 'warning', quitar: true, message: `Esta venta ya tiene la factura N° ${known.number}, impresa en esta caja: no se imprimió otra. Su registro sube solo.` };
    }
    const status = await readFiscalStatus(port, turn);
    if (!status) return { severity: 'error', quitar: false, message: 'No se pudo facturar: La impresora fiscal no responde.' };
    const serial = status.serial.trim() || null;
    const written = await beginEmissionAttempt({
      clientUuid: key, ticketClientUuid: key, methodKey: 'hka_fiscal', port, counterBefore: status.lastInvoice, counterKind: 'invoice', machineSerial: serial,
      salePayload: { venta: sale.id, provisional: sale.provisionalNumber },
    });
    // A row this journal keeps (done, or holding a receipt's number) means a document already came out for the sale.
    if (!written) return { severity: 'error', quitar: false, message: ALREADY_PRINTED_HERE };
    let result: FiscalEmissionResult;
    try {
      result = await invoiceServerSale(port, sale, ctx.terminalCode, turn);
    } catch (failure) {
      result = { success: false, invoiceNumber: null, commands: [], message: failureText(failure, 'Error al emitir la factura fiscal'), raw: null };
    }
    let number = result.success && result.invoiceNumber !== null ? String(result.invoiceNumber) : null;
    if (!number) {
      const verdict = await verifyHkaEmission({ kind: 'invoice', machineSerial: serial, port, value: status.lastInvoice }, key, turn);
      if (verdict.state === 'unknown') {
        return { severity: 'error', quitar: false, message: `No se sabe si la factura salió: ${verdict.reason} No se imprime otra hasta saberlo: toque «Facturar» de nuevo cuando la impresora conteste.` };
      }
      if (verdict.state === 'not_printed') {
        await discardEmissionAttempt(key);
        return { severity: 'error', quitar: false, message: `No se pudo facturar: ${result.message}` };
      }
      number = verdict.documentNumber;
    }
    const at = now();
    await noteInTheMirror(sale, number, at, serial);
    let how: 'registrada' | 'en_cola' | null = null;
    try {
      how = await attachOrQueueFiscalDocument(sale.id, number, at, result.raw);
    } catch (failure) {
      console.error('[facturar después] ni registrada ni en la cola:', failure);
    }
    await markEmissionDone(key, number);
    if (how === 'registrada') return { severity: 'success', quitar: true, message: `Factura N° ${number} emitida` };
    if (how === 'en_cola') {
      return { severity: 'warning', quitar: true, message: `Factura N° ${number} impresa. El servidor no contestó: el registro quedó en la cola y sube solo. No la vuelva a facturar.` };
    }
    return { severity: 'error', quitar: true, message: `Factura N° ${number} impresa, pero no se pudo registrar ni dejar en la cola. No la vuelva a facturar: avise a la oficina con ese número.` };
  });
}

export const EMISSION_SET_ASIDE = 'Emisión pendiente descartada. Ya no bloquea el cierre Z.';

/** "Descartar" of a failed local emission: it no longer blocks the Z close. */
export async function setFailedEmissionAside(clientUuid: string): Promise<string> {
  const row = await emissionOfSale(clientUuid);
  await markEmissionDone(clientUuid, row?.document_number ?? null);
  return EMISSION_SET_ASIDE;
}

/** The label a void names the sale by. */
export function saleLabel(sale: { provisionalNumber: string | null; ticketNumber?: string | null }): string {
  if (sale.provisionalNumber) return sale.provisionalNumber;
  if (sale.ticketNumber) return `#${sale.ticketNumber}`;
  return 'en la cola';
}

