// Numbers and labels as the receipt prints them: bolivars, percents, quantities, the
// date and time of issue in Caracas, the till's document numbers and the VAT letters.
import { documentoTermico } from '../local-db/thermal-numbers';
import { CARACAS_TIME_ZONE } from '../model/caracas-date';
import { formatBsNumber, formatDate } from '../model/formats';

export type ThermalNoteType = 'credit' | 'debit';

const amountOf = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** "Bs 1.234,50"; a missing or non-numeric amount prints as 0. */
export function formatReceiptBs(amount: unknown): string {
  return `Bs ${formatBsNumber(amountOf(amount))}`;
}

/** A fraction as a percent: 0.16 prints "16,00%". */
export function formatReceiptPercent(rate: unknown): string {
  return `${formatBsNumber(amountOf(rate) * 100)}%`;
}

/** The shortest decimal text with a point: 1, 2, 0.25. */
export function formatReceiptQuantity(quantity: unknown): string {
  return String(amountOf(quantity));
}

type Instant = string | number | Date;

const receiptClock = new Intl.DateTimeFormat('es-VE', {
  timeZone: CARACAS_TIME_ZONE,
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hour12: true,
});

/** dd/mm/yyyy in Caracas; a plain YYYY-MM-DD date is only rearranged. */
export function formatReceiptDate(instant: Instant): string {
  return formatDate(instant);
}

/** hh:mm:ss on the 12-hour clock with the locale's day-period marker, in Caracas. */
export function formatReceiptTime(instant: Instant): string {
  const date = instant instanceof Date ? instant : new Date(instant);
  // The locale writes "p. m." with a no-break space, which reaches the paper as two
  // stray glyphs; the printed form is the plain "03:04:09 p. m.".
  return Number.isNaN(date.getTime()) ? '' : receiptClock.format(date).replace(/[\u00A0\u202F]/g, ' ');
}

/** A1-00000012; a credit note A1-NC-00000007, a debit note A1-ND-00000007 (the numbers pos.db reserves). */
export function formatThermalDocumentNumber(serie: string, correlativo: number, tipo?: ThermalNoteType | null): string {
  return documentoTermico(serie, correlativo, tipo === 'credit' ? 'nota_credito' : tipo === 'debit' ? 'nota_debito' : 'factura');
}

export const isThermalInvoiceNumber = (text: string): boolean => /^[0-9A-Z]{1,8}-\d{8}$/.test(text);

export const isThermalNoteNumber = (text: string): boolean => /^[0-9A-Z]{1,8}-N[CD]-\d{8}$/.test(text);

export function nonFiscalVoucherLabel(tipo?: string | null): string {
  if (tipo == null) return 'comprobante no fiscal';
  return tipo === 'credit' ? 'comprobante no fiscal de devolución' : 'comprobante no fiscal de cargo';
}

export function nonFiscalVoucherTitle(tipo?: string | null): string {
  const label = nonFiscalVoucherLabel(tipo);
  return label.charAt(0).toUpperCase() + label.slice(1);
}

export function nonFiscalVoucherLabelOf(documentNumber: string): string {
  if (documentNumber.includes('-NC-')) return nonFiscalVoucherLabel('credit');
  if (documentNumber.includes('-ND-')) return nonFiscalVoucherLabel('debit');
  return nonFiscalVoucherLabel(null);
}

/** (E) exempt, (R) reduced, (G) general 16 %, (A) above the general rate. */
export function vatLetter(rate: number): string {
  if (rate <= 0) return '(E)';
  if (rate < 0.16) return '(R)';
  if (rate === 0.16) return '(G)';
  return '(A)';
}

export const RECEIPT_PAYMENT_LABELS: Readonly<Record<string, string>> = {
  EFECTIVO_USD: 'Efectivo ($)',
  EFECTIVO_BS: 'Efectivo (Bs)',
  PAGO_MOVIL: 'Pago Movil',
  TDD: 'Debito',
  TDC: 'Credito',
  ZELLE: 'Zelle',
};
