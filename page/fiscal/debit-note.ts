// The debit note of the counter without React: the charge line and its bolivars, which
// methods may pay it, the checks before printing, and the emission itself (printed once
// through the journal, then the drawer, the cards and the back end, or its queue).
import { billsFromSale } from '../cash/bill-rows';
import { recordBillsAndUpload } from '../cash/bill-journal';
import { settleChargeForReceivable } from '../local-db/card-journal';
import { anotarEnLaGaveta } from '../local-db/drawer';
import { markEmissionDone } from '../local-db/emission-journal';
import { anotarDocumentoYaRegistrado, enqueueNoteRegistration } from '../local-db/fiscal-journal';
import { roundCents, roundUsd4 } from '../model/money';
import { computePaymentCoverage, currentIgtfRate, paymentBs, toCoveragePayments, type PaymentCoverage } from '../payments/igtf-coverage';
import type { Payment } from '../payments/payment';
import type { PaymentMethod } from '../payments/payment-method';
import { serverSessionId } from '../sync/queued-uploads';
import { verifyFiscalSerial } from './binding';
import { fiscalTotalsBs, type FiscalLine, type FiscalTotalsBs } from './commands';
import { invoiceDateDmy, type DebitNoteInvoice } from './debit-note-invoice';
import { postDebitNote, refusedByServer } from './fiscal-notes-api';
import { emitNoteOnce } from './note-journal';
import { hasTemplateBlanks } from './note-templates';
import { failureText } from './queue';
import { loadFiscalPrinterSettings } from './settings';

export const VAT_OPTIONS = [
  { label: 'Exento', value: 0 },
  { label: '16%', value: 0.16 },
  { label: '8%', value: 0.08 },
] as const;

export const FOREIGN_CODES = ['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE'] as const;
export const NO_IGTF_PRINTER_WARNING = 'La impresora no está configurada para IGTF: esta nota se cobra en bolívares.';
export const LOCKED_BY_PAYMENTS = 'Quite los pagos para cambiar el cargo: el cobro es de este monto.';
export const CLOSE_WITH_PAYMENTS =
  'Hay pagos cobrados en esta nota: emítala, o quítelos antes de cerrar (la tarjeta se anula en el punto).';
export const AMOUNT_ERROR = 'El «Monto» tiene que ser mayor que cero.';
export const FISCAL_NOT_ENABLED = 'La impresora fiscal no está habilitada en este equipo.';
export const IGTF_NOT_PROGRAMMED =
  'La impresora no está configurada para IGTF: la nota saldría sin el impuesto que se cobró. Quite el pago en divisa y cóbrela en bolívares, o pida a soporte técnico que active el IGTF en la máquina.';

/** Digits, "." and ","; the comma is the decimal point. Null when it is not a number. */
export function parseAmountBs(text: string): number | null {
  const clean = text.trim().replace(',', '.');
  if (!/^\d+(\.\d+)?$/.test(clean) && !/^\d*\.\d+$/.test(clean)) return null;
  const n = Number(clean);
  return Number.isFinite(n) ? n : null;
}

/** Keeps only what the amount field accepts. */
export const amountKeystrokes = (text: string): string => text.replace(/[^0-9.,]/g, '');

/** One line: the concept (or "Cargo"), quantity 1, the unit price in dollars VAT included. */
export function chargeLine(concept: string, amountBs: number, rate: number, vatRate: number): FiscalLine {
  return { name: concept.trim() || 'Cargo', unitPrice: amountBs / rate, quantity: 1, vatRate };
}

/** The note's bolivars as it declares them (exempt + base + VAT), rounded to cents. */
export function noteTotalBs(totals: FiscalTotalsBs): number {
  return roundCents(totals.exemptBs + totals.taxableBaseBs + totals.vatBs);
}

/** Method codes the note may not be paid with: store credit always; foreign money when the printer cannot declare its IGTF. */
export function excludedMethods(percibeIgtf: boolean, printerIgtf: boolean, methods: readonly Pick<PaymentMethod, 'code' | 'isFx'>[]): string[] {
  const foreign = percibeIgtf && !printerIgtf ? [...new Set([...FOREIGN_CODES, ...methods.filter((m) => m.isFx).map((m) => m.code)])] : [];
  return ['CREDITO_FAVOR', ...foreign];
}

export const justificationReady = (text: string): boolean => text.trim().length >= 5 && !hasTemplateBlanks(text);

export interface DebitNoteForm {
  concept: string;
  amountBs: number | null;
  justification: string;
}

/** The payment panel shows once the charge is written in full. */
export const paymentReady = (f: DebitNoteForm): boolean =>
  f.concept.trim() !== '' && (f.amountBs ?? 0) > 0 && justificationReady(f.justification);

export function coverageOf(noteBs: number, payments: readonly Payment[], methods: readonly PaymentMethod[], rate: number, percibeIgtf: boolean): PaymentCoverage | null {
  if (!(noteBs > 0) || !(rate > 0)) return null;
  return computePaymentCoverage(noteBs, 'documento', toCoveragePayments(payments, methods), rate, percibeIgtf, currentIgtfRate());
}

export interface DebitNoteRequest extends DebitNoteForm {
  /** The dialog's attempt: the journal row's key across retries. */
  attemptUuid: string;
  terminalId: string;
  branchId: string;
  cashSessionId: string | null;
  cashierUserId: string;
  rate: number | null;
  vatRate: number;
  invoice: DebitNoteInvoice;
  payments: readonly Payment[];
  methods: readonly PaymentMethod[];
  percibeIgtf: boolean;
}

export interface DebitNoteDone {
  number: string;
  invoiceNumber: string;
  invoiceDate: string;
  concept: string;
  exemptBs: number;
  taxableBaseBs: number;
  vatBs: number;
  igtfBs: number;
  chargedBs: number;
  chargedUsd: number;
  methodLabels: string[];
  references: string[];
  queued: boolean;
}

export type DebitNoteOutcome =
  | { ok: true; done: DebitNoteDone; warning?: { message: string; duration: number } }
  | { ok: false; message: string; duration?: number };

const refuse = (message: string, duration?: number): DebitNoteOutcome => ({ ok: false, message, ...(duration ? { duration } : {}) });

const quietly = async (what: string, write: () => Promise<unknown>) => {
  try {
    await write();
  } catch (error) {
    console.warn('[nota de débito]', `no se pudo ${what}:`, failureText(error, 'error desconocido'));
  }
};

/** Every check before the printer, in the order the cashier reads them; null when the note may go on. */
export function checkBeforePrinting(r: DebitNoteRequest): { message: string; duration?: number } | null {
  if (!r.cashSessionId) return { message: 'No hay sesión de caja abierta.' };
  const rate = r.rate ?? 0;
  if (!(rate > 0)) return { message: 'No hay tasa USD/Bs vigente.' };
  if (!r.concept.trim() || !((r.amountBs ?? 0) > 0)) return { message: 'Escriba el «Concepto del cargo» y un «Monto (Bs, IVA incl.)» válido.' };
  if (r.justification.trim().length < 5) return { message: 'Elija un «Motivo» o escriba la justificación (mín. 5 caracteres).' };
  if (hasTemplateBlanks(r.justification)) return { message: 'Complete los datos entre corchetes [ ] en la justificación.' };
  const line = chargeLine(r.concept, r.amountBs ?? 0, rate, r.vatRate);
  const coverage = coverageOf(noteTotalBs(fiscalTotalsBs([line], rate)), r.payments, r.methods, rate, r.percibeIgtf);
  if (!coverage || !coverage.cubierto) {
    const what = coverage ? `Bs ${coverage.faltaBs.toFixed(2)}` : 'el cargo';
    return { message: `Falta cobrar ${what} antes de emitir la nota.` };
  }
  return null;
}

/** Prints, records and registers the note. Never rejects: every outcome is for the cashier. */
export async function emitDebitNote(r: DebitNoteRequest): Promise<DebitNoteOutcome> {
  try {
    return await emitChecked(r);
  } catch (error) {
    return refuse(`No se pudo registrar la nota de débito: ${failureText(error, 'error desconocido')}`);
  }
}

async function emitChecked(r: DebitNoteRequest): Promise<DebitNoteOutcome> {
  const stop = checkBeforePrinting(r);
  if (stop) return refuse(stop.message, stop.duration);
  const rate = r.rate as number;
  const cashSessionId = r.cashSessionId as string;
  const settings = await loadFiscalPrinterSettings();
  if (!settings.enabled || !settings.port) return refuse(FISCAL_NOT_ENABLED);
  const coveragePayments = toCoveragePayments(r.payments, r.methods);
  const foreign = r.payments.filter((p) => p.isFx);
  if (foreign.length > 0 && r.percibeIgtf && !settings.igtfEnabled) return refuse(IGTF_NOT_PROGRAMMED, 12_000);

  const check = await verifyFiscalSerial(settings.port);
  const serial = check.ok ? check.serial : '';
  const invoiceDate = invoiceDateDmy(r.invoice);
  if (!serial || !invoiceDate) return refuse('No se pudo obtener el serial de la máquina fiscal o la fecha de la factura.');

  const line = chargeLine(r.concept, r.amountBs as number, rate, r.vatRate);
  const computed = fiscalTotalsBs([line], rate);
  const coverage = coverageOf(noteTotalBs(computed), r.payments, r.methods, rate, r.percibeIgtf) as PaymentCoverage;
  const foreignBs = roundCents(coveragePayments.filter((p) => p.isFx).reduce((sum, p) => sum + paymentBs(p, rate), 0));
  const declaredForeign = roundCents(Math.max(0, foreignBs - coverage.redondeoBs));
  const foreignUsd = roundUsd4(foreign.reduce((sum, p) => sum + p.amountUSD, 0));
  const allUsd = roundUsd4(r.payments.reduce((sum, p) => sum + p.amountUSD, 0));
  const customer = r.invoice.customerRif || r.invoice.customerName ? { doc: r.invoice.customerRif ?? '', name: r.invoice.customerName ?? '' } : null;

  const emission = await emitNoteOnce({
    clientUuid: r.attemptUuid,
    port: settings.port,
    note: {
      kind: 'debit',
      reference: { affectedInvoiceNumber: r.invoice.invoiceNumber, affectedInvoiceDate: invoiceDate, affectedMachineSerial: serial },
      lines: [line],
      exchangeRateUsdBs: rate,
      customer,
      fxPaidUsd: r.percibeIgtf ? foreignUsd : 0,
      bsPaidUsd: r.percibeIgtf ? roundUsd4(allUsd - foreignUsd) : allUsd,
      ...(r.percibeIgtf && declaredForeign > 0 ? { divisaBs: declaredForeign } : {}),
    },
    snapshot: { notaDeDebito: { factura: r.invoice, concepto: r.concept, montoBs: r.amountBs, vatRate: r.vatRate, motivo: r.justification } },
  });
  if (emission.state === 'unknown') return refuse(emission.message, 15_000);
  if (emission.state === 'not_printed') {
    return refuse(`No se pudo imprimir la nota de débito: ${emission.message}. Los pagos siguen cobrados: reintente.`, 10_000);
  }

  const number = emission.documentNumber;
  const totals = emission.result?.notaBs ?? computed;
  const noteBs = noteTotalBs(totals);
  const igtfBs = foreign.length > 0 && r.percibeIgtf ? roundCents(Math.min(declaredForeign, noteBs) * currentIgtfRate()) : 0;
  const chargedBs = roundCents(noteBs + igtfBs);
  const clientUuid = `debit-pos:${serial}:${number}`;

  await recordInDrawer(r, { clientUuid, number, cashSessionId, rate, vueltoBs: coverage.vueltoBs });

  const body = {
    clientUuid,
    branchId: r.branchId,
    terminalId: r.terminalId,
    cashSessionId,
    cashierUserId: r.cashierUserId,
    affectedTicketId: r.invoice.saleId,
    affectedInvoiceNumber: r.invoice.invoiceNumber,
    affectedInvoiceDate: invoiceDate.split('/').reverse().join('-'),
    affectedMachineSerial: serial,
    customerRif: r.invoice.customerRif,
    ...(r.invoice.customerName ? { customerName: r.invoice.customerName } : {}),
    exchangeRateUsdBs: rate,
    lines: [{ name: line.name, unitPriceUsd: line.unitPrice, quantity: 1, vatRate: r.vatRate }],
    reason: r.justification.trim(),
    payments: r.payments.map((p, i) => ({
      paymentMethod: p.method,
      amountUsd: roundUsd4(p.amountUSD),
      amountBs: p.isFx ? 0 : roundCents(paymentBs(coveragePayments[i]!, rate)),
      referenceNumber: p.referenceNumber ?? null,
      cardType: p.cardType ?? null,
      posTerminalCode: p.posTerminalCode ?? null,
      batchNumber: p.batchNumber ?? null,
      cardLast4: p.cardLast4 ?? null,
      paymentValidationId: p.paymentValidationId ?? null,
    })),
    ...(coverage.vueltoBs > 0 ? { vueltoBs: coverage.vueltoBs } : {}),
    ...(coverage.redondeoBs > 0 ? { redondeoBs: coverage.redondeoBs } : {}),
    emitted: { documentNumber: number, emittedAt: new Date().toISOString(), rawResponse: emission.result?.raw ?? null },
    exemptBs: totals.exemptBs,
    taxableBaseBs: totals.taxableBaseBs,
    vatBs: totals.vatBs,
    taxableBaseByRateBs: totals.taxableBaseByRateBs,
    igtfBs,
    igtfBaseBs: igtfBs > 0 ? Math.min(declaredForeign, noteBs) : 0,
  };
  const registration = await register(body, number);
  if (registration.state !== 'lost') await quietly('cerrar la anotación de la nota', () => markEmissionDone(r.attemptUuid, number));

  const done: DebitNoteDone = {
    number,
    invoiceNumber: r.invoice.invoiceNumber,
    invoiceDate,
    concept: line.name ?? 'Cargo',
    exemptBs: totals.exemptBs,
    taxableBaseBs: totals.taxableBaseBs,
    vatBs: totals.vatBs,
    igtfBs,
    chargedBs,
    chargedUsd: roundUsd4(chargedBs / rate),
    methodLabels: r.payments.map((p) => p.methodLabel),
    references: r.payments.flatMap((p) => (p.referenceNumber ? [p.referenceNumber] : [])),
    queued: registration.state !== 'registered',
  };
  return registration.warning ? { ok: true, done, warning: registration.warning } : { ok: true, done };
}

interface DrawerFacts {
  clientUuid: string;
  number: string;
  cashSessionId: string;
  rate: number;
  vueltoBs: number;
}

/** The drawer, the bills and the cards; a failure here never holds the note's registration. */
async function recordInDrawer(r: DebitNoteRequest, f: DrawerFacts): Promise<void> {
  const coverage = toCoveragePayments(r.payments, r.methods);
  for (const [i, p] of r.payments.entries()) {
    await quietly('anotar el pago en la gaveta', () => anotarEnLaGaveta(f.cashSessionId, {
      id: `${f.clientUuid}:${i}`, kind: 'debit_note', paymentMethod: p.method, amountUsd: roundUsd4(p.amountUSD),
      amountBs: roundCents(paymentBs(coverage[i]!, f.rate)), posTerminalCode: p.posTerminalCode ?? null, cardType: p.cardType ?? null,
    }));
  }
  if (f.vueltoBs > 0) {
    await quietly('anotar el vuelto en la gaveta', () => anotarEnLaGaveta(f.cashSessionId, {
      id: `${f.clientUuid}:vuelto`, kind: 'debit_note', paymentMethod: 'EFECTIVO_BS', amountUsd: -roundUsd4(f.vueltoBs / f.rate), amountBs: -f.vueltoBs,
    }));
  }
  const bills = r.payments.flatMap((p) => (p.bills ?? []).length > 0
    ? billsFromSale(p.bills ?? [], {
      cashSessionId: f.cashSessionId, clientUuid: f.clientUuid, currency: p.method === 'EFECTIVO_EUR' ? 'EUR' : 'USD',
      customerDoc: r.invoice.customerRif, customerName: r.invoice.customerName, terminalId: r.terminalId,
    }).map((row) => ({ ...row, reason: 'debit_note', notes: `Nota de débito ${f.number}` }))
    : []);
  await quietly('anotar los billetes', () => recordBillsAndUpload(bills, 'de la nota de débito'));
  for (const p of r.payments) {
    if (p.terminalChargeId) {
      const chargeId = p.terminalChargeId;
      await quietly('asentar el cobro con tarjeta', () => settleChargeForReceivable(chargeId, `Nota de débito ${f.number} · factura ${r.invoice.invoiceNumber}`));
    }
  }
}

type Registration =
  | { state: 'registered'; warning?: undefined }
  | { state: 'queued'; warning?: { message: string; duration: number } }
  | { state: 'lost'; warning: { message: string; duration: number } };

async function register(body: Record<string, unknown> & { clientUuid: string; cashSessionId: string }, number: string): Promise<Registration> {
  const record = { clientUuid: body.clientUuid, kind: 'debit_pos', noteId: null, documentNumber: number, payload: body };
  try {
    await postDebitNote({ ...body, cashSessionId: (await serverSessionId(body.cashSessionId)) ?? body.cashSessionId });
  } catch (error) {
    try {
      await enqueueNoteRegistration(record);
    } catch (cause) {
      console.error('[nota de débito]', 'no se pudo encolar la nota impresa:', failureText(cause, 'error desconocido'));
      return {
        state: 'lost',
        warning: {
          message: `La nota de débito N° ${number} ya se imprimió, pero no se pudo guardar para subirla. No la vuelva a emitir: avise a la oficina con ese número.`,
          duration: 15_000,
        },
      };
    }
    if (!refusedByServer(error)) return { state: 'queued' };
    const reason = failureText(error, 'rechazo del servidor');
    return {
      state: 'queued',
      warning: {
        message: `La nota de débito N° ${number} ya se imprimió, pero el servidor no la aceptó: ${reason}. Quedó en «Pendientes», a la vista, para resolverla. No la vuelva a emitir.`,
        duration: 15_000,
      },
    };
  }
  await quietly('anotar la nota registrada', () => anotarDocumentoYaRegistrado(record));
  return { state: 'registered' };
}
