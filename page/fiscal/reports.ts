// The printer's X and Z reports and its counters, read or printed through the fiscal
// queue and mapped to `FiscalReport` and `FiscalStatus`. Never rejects: a failure is a
// record the caller shows.
import { roundCents } from '../model/money';
import { hkaCloseZ, hkaPrintX, hkaReport, hkaStatus, type FiscalReportAnswer } from '../platform/fiscal';
import { failureText, runFiscalCommand, type FiscalTurn } from './queue';

const AMOUNT_KEYS = {
  exemptSales: 'free_sales',
  generalRate1Sale: 'general_rate1_sale',
  generalRate1Tax: 'general_rate1_tax',
  reducedRate2Sale: 'reduced_rate2_sale',
  reducedRate2Tax: 'reduced_rate2_tax',
  additionalRate3Sale: 'additional_rate3_sale',
  additionalRate3Tax: 'additional_rate3_tax',
  exemptDebit: 'free_debit',
  generalRate1Debit: 'general_rate1_debit',
  generalRate1TaxDebit: 'general_rate1_tax_debit',
  reducedRate2Debit: 'reduced_rate2_debit',
  reducedRate2TaxDebit: 'reduced_rate2_tax_debit',
  additionalRate3Debit: 'additional_rate3_debit',
  additionalRate3TaxDebit: 'additional_rate3_tax_debit',
  exemptDevolution: 'free_devolution',
  generalRateDevolution: 'general_rate_devolution',
  generalRateTaxDevolution: 'general_rate_tax_devolution',
  reducedRateDevolution: 'reduced_rate_devolution',
  reducedRateTaxDevolution: 'reduced_rate_tax_devolution',
  additionalRateDevolution: 'additional_rate_devolution',
  additionalRateTaxDevolution: 'additional_rate_tax_devolution',
  igtfBase: 'igtf_base',
  igtfValue: 'igtf_value',
  igtfBaseDevolution: 'igtf_base_devolution',
  igtfValueDevolution: 'igtf_value_devolution',
  igtfBaseDebit: 'igtf_base_debit',
  igtfValueDebit: 'igtf_value_debit',
} as const;

const TEXT_KEYS = {
  machineSerial: 'machine_serial',
  rif: 'rif',
  printerDateTime: 'printer_datetime',
  lastZNumber: 'last_z_number',
  zReportDate: 'z_report_date',
  lastInvoiceNumber: 'last_invoice_number',
  lastCreditNoteNumber: 'last_credit_note_number',
  lastDebitNoteNumber: 'last_debit_note_number',
} as const;

type Amounts = { [K in keyof typeof AMOUNT_KEYS]: number };
type Texts = { [K in keyof typeof TEXT_KEYS]: string };

/** Bolivars; the nets are rounded once, from unrounded sums. */
export interface FiscalReport extends Amounts, Texts {
  kind: 'X' | 'Z';
  igtfBaseNet: number;
  igtfValueNet: number;
  exemptNet: number;
  totalTax: number;
  totalSalesGross: number;
  totalDevolution: number;
  totalSalesNet: number;
  raw: Record<string, unknown>;
}

/** A number or numeric text; 0 when absent or not a finite number. */
function amountOf(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

function textOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

const mapKeys = <T extends Record<string, string>, V>(keys: T, read: (key: string) => V) =>
  Object.fromEntries(Object.entries(keys).map(([name, key]) => [name, read(key)])) as { [K in keyof T]: V };

export function toFiscalReport(answer: Record<string, unknown>): FiscalReport {
  const a = mapKeys(AMOUNT_KEYS, (key) => amountOf(answer[key]));
  const texts = mapKeys(TEXT_KEYS, (key) => textOf(answer[key]));
  const salesTax = a.generalRate1Tax + a.reducedRate2Tax + a.additionalRate3Tax;
  const debitTax = a.generalRate1TaxDebit + a.reducedRate2TaxDebit + a.additionalRate3TaxDebit;
  const devolutionTax = a.generalRateTaxDevolution + a.reducedRateTaxDevolution + a.additionalRateTaxDevolution;
  const gross = a.exemptSales + a.generalRate1Sale + a.reducedRate2Sale + a.additionalRate3Sale + salesTax
    + a.exemptDebit + a.generalRate1Debit + a.reducedRate2Debit + a.additionalRate3Debit + debitTax;
  const devolution = a.exemptDevolution + a.generalRateDevolution + a.reducedRateDevolution + a.additionalRateDevolution
    + devolutionTax;
  return {
    kind: answer.report === 'Z' ? 'Z' : 'X',
    ...texts,
    ...a,
    igtfBaseNet: roundCents(a.igtfBase + a.igtfBaseDebit - a.igtfBaseDevolution),
    igtfValueNet: roundCents(a.igtfValue + a.igtfValueDebit - a.igtfValueDevolution),
    exemptNet: roundCents(a.exemptSales + a.exemptDebit - a.exemptDevolution),
    totalTax: roundCents(salesTax + debitTax - devolutionTax),
    totalSalesGross: roundCents(gross),
    totalDevolution: roundCents(devolution),
    totalSalesNet: roundCents(gross - devolution),
    raw: answer,
  };
}

export type FiscalReportResult = { ok: true; report: FiscalReport } | { ok: false; message: string };

async function reportThrough(
  call: () => Promise<FiscalReportAnswer>,
  refusedText: string,
  failedText: string,
  turn: FiscalTurn | undefined,
): Promise<FiscalReportResult> {
  try {
    const answer = await runFiscalCommand(call, turn);
    if (!answer.ok) return { ok: false, message: answer.message || refusedText };
    return { ok: true, report: toFiscalReport(answer) };
  } catch (reason) {
    console.error('[impresora fiscal] reporte:', reason);
    return { ok: false, message: failureText(reason, failedText) };
  }
}

/** Reads the figures of an X report (the day so far) or of the last Z report, printing nothing. */
export function readFiscalReport(port: string, kind: 'X' | 'Z' = 'X', turn?: FiscalTurn): Promise<FiscalReportResult> {
  return reportThrough(() => hkaReport(port, kind), 'La impresora no devolvió el reporte', 'Error al leer el reporte fiscal', turn);
}

export function printXReport(port: string, turn?: FiscalTurn): Promise<FiscalReportResult> {
  return reportThrough(() => hkaPrintX(port), 'La impresora rechazó imprimir el Reporte X', 'Error al imprimir el Reporte X', turn);
}

export function closeZReport(port: string, turn?: FiscalTurn): Promise<FiscalReportResult> {
  return reportThrough(() => hkaCloseZ(port), 'La impresora rechazó el cierre Z', 'Error al ejecutar el cierre Z', turn);
}

export interface FiscalStatus {
  invoicesToday: number;
  lastCreditNote: number;
  lastDebitNote: number;
  lastInvoice: number;
  lastNonFiscal: number;
  zCounter: number;
  rif: string;
  serial: string;
}

/** The printer's counters; null when it could not be read. */
export async function readFiscalStatus(port: string, turn?: FiscalTurn): Promise<FiscalStatus | null> {
  try {
    const answer = await runFiscalCommand(() => hkaStatus(port), turn);
    if (!answer.ok) return null;
    return {
      invoicesToday: amountOf(answer.invoices_today),
      lastCreditNote: amountOf(answer.last_credit_note),
      lastDebitNote: amountOf(answer.last_debit_note),
      lastInvoice: amountOf(answer.last_invoice),
      lastNonFiscal: amountOf(answer.last_non_fiscal),
      zCounter: amountOf(answer.z_counter),
      rif: textOf(answer.rif),
      serial: textOf(answer.serial),
    };
  } catch (reason) {
    console.error('[impresora fiscal] status:', reason);
    return null;
  }
}
