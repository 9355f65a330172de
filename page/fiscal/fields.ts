// The fields of the printer's command language: fixed-width digit fields, ASCII texts,
// document ids, item names, the tax codes and dates. Pure; commands are built in commands.ts.
import { caracasDateParts } from '../model/caracas-date';

/** max(0, round(value)) zero-padded to n digits, keeping only the last n: total, never fails. */
export function fixedDigits(value: number, n: number): string {
  const whole = Number.isFinite(value) ? Math.max(0, Math.round(value)) : 0;
  return BigInt(whole).toString().padStart(n, '0').slice(-n);
}

/**
 * Why a value cannot go into an n-digit field unchanged: negative, or too wide (the
 * printer would keep its last digits). Null when it fits.
 */
export function digitFieldProblem(value: number, n: number): 'negative' | 'too-wide' | null {
  if (!Number.isFinite(value)) return 'too-wide';
  const whole = Math.round(value);
  if (whole < 0) return 'negative';
  return whole >= 10 ** n ? 'too-wide' : null;
}

export const PRICE_DIGITS = 10;
export const QUANTITY_DIGITS = 8;
export const DISCOUNT_DIGITS = 9;
export const AMOUNT_DIGITS = 12;

export const priceField = (bs: number): string => fixedDigits(bs * 100, PRICE_DIGITS);
export const quantityField = (quantity: number): string => fixedDigits(quantity * 1000, QUANTITY_DIGITS);
export const discountField = (bs: number): string => fixedDigits(bs * 100, DISCOUNT_DIGITS);
export const amountField = (bs: number): string => fixedDigits(bs * 100, AMOUNT_DIGITS);

/** The medium rounded (1 when missing or zero), clamped to 1..24, two digits. */
export function mediumField(medium: number | null | undefined): string {
  const rounded = typeof medium === 'number' && Number.isFinite(medium) ? Math.round(medium) : 0;
  const clamped = Math.min(24, Math.max(1, rounded === 0 ? 1 : rounded));
  return String(clamped).padStart(2, '0');
}

const NON_PRINTABLE = /[^\x20-\x7E]/g;

/** Accents and every character outside printable ASCII dropped, upper-cased, cut to `max` when given, trimmed. */
export function printableAscii(text: string | null | undefined, max?: number): string {
  const out = (text ?? '').normalize('NFD').replace(NON_PRINTABLE, '').toUpperCase();
  return (max === undefined ? out : out.slice(0, max)).trim();
}

/** `printableAscii`, and "ITEM" when nothing is left. */
export function printerText(text: string | null | undefined, max?: number): string {
  return printableAscii(text, max) || 'ITEM';
}

/** Letters, digits, "." and "-" of a document id or serial, upper-cased, at most 20. */
export function printerDocumentId(id: string | null | undefined): string {
  return (id ?? '').normalize('NFD').replace(/[^A-Za-z0-9.-]/g, '').toUpperCase().slice(0, 20);
}

export interface NamedLine {
  name?: string | null;
  shortName?: string | null;
}

const ITEM_NAME_MAX = 40;
const DANGLING_JOINER = /\s+[x×+/-]$/i;

/** The short name, else the name; a long one is cut at a word after column 20 and loses a dangling "x", "+", "/" or "-". */
export function printerItemName(line: NamedLine): string {
  let name = ((line.shortName ?? '').trim() || (line.name ?? '')).trim();
  if (name.length > ITEM_NAME_MAX) {
    name = name.slice(0, ITEM_NAME_MAX);
    const blank = name.lastIndexOf(' ');
    if (blank > 20) name = name.slice(0, blank);
    name = name.trim().replace(DANGLING_JOINER, '');
  }
  return name;
}

/** Invoice item flag by VAT rate: "!" general, '"' reduced, a blank exempt. */
export function invoiceTaxFlag(vatRate: number): string {
  if (vatRate >= 0.16) return '!';
  if (vatRate >= 0.08) return '"';
  return ' ';
}

/** Note item digit by VAT rate: "1" general, "2" reduced, "0" exempt. */
export function noteTaxDigit(vatRate: number): string {
  if (vatRate >= 0.16) return '1';
  if (vatRate >= 0.08) return '2';
  return '0';
}

const PLAIN_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * A date in `format` (DD, MM and YYYY are replaced), as Caracas sees it; a plain
 * YYYY-MM-DD text is only rearranged. "" for a missing or invalid date.
 */
export function formatDateAs(date: Date | string | number | null | undefined, format = 'DD/MM/YYYY'): string {
  if (date === null || date === undefined || date === '') return '';
  let parts: { year: string; month: string; day: string };
  const plain = typeof date === 'string' ? PLAIN_DATE.exec(date) : null;
  if (plain) {
    parts = { year: plain[1]!, month: plain[2]!, day: plain[3]! };
  } else {
    const instant = date instanceof Date ? date : new Date(date);
    if (Number.isNaN(instant.getTime())) return '';
    parts = caracasDateParts(instant);
  }
  return format.replace('YYYY', parts.year).replace('MM', parts.month).replace('DD', parts.day);
}
