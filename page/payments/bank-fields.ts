// The typing rules of the bank forms (validation, change, refund): phone, identity
// document, reference and bolivar amount, each a filter applied while typing and a check
// of the finished value. Pure.
export { referenceDigits } from './entry-amounts';

/** A phone as typed: digits only, at most 11. */
export const phoneDigits = (typed: string): string => typed.replace(/\D/g, '').slice(0, 11);

/** Exactly 11 digits beginning "04". */
export const isPhone = (phone: string): boolean => /^04\d{9}$/.test(phone);

/**
 * An identity document as typed: upper case, only the letters V, E, J, G, P and digits, a
 * letter only in first place, cut to 11 characters with a letter, 10 without.
 * "v-12.345.678" gives "V12345678".
 */
export function cleanDocument(typed: string): string {
  const kept = typed.toUpperCase().replace(/[^VEJGP0-9]/g, '');
  const letter = /^[VEJGP]/.test(kept) ? kept[0]! : '';
  const digits = kept.slice(letter.length).replace(/\D/g, '');
  return letter ? (letter + digits).slice(0, 11) : digits.slice(0, 10);
}

/** An optional letter V, E, J, G or P followed by 5 to 10 digits. */
export const isDocument = (doc: string): boolean => /^[VEJGP]?\d{5,10}$/.test(doc);

/** 8 to 12 digits. */
export const isReference = (reference: string): boolean => /^\d{8,12}$/.test(reference);

/** A bolivar amount as typed: digits, at most one separator ("," or "."), at most 2 decimals after it. */
export function bsAmountText(typed: string): string {
  const kept = typed.replace(/[^0-9.,]/g, '');
  const at = kept.search(/[.,]/);
  if (at < 0) return kept;
  return kept.slice(0, at + 1) + kept.slice(at + 1).replace(/[.,]/g, '').slice(0, 2);
}

/** The typed bolivars as a number, "," read as the decimal point; 0 when there is none. */
export function readBsAmount(text: string): number {
  const n = Number(text.trim().replace(',', '.'));
  return text.trim() !== '' && Number.isFinite(n) ? n : 0;
}

/** Bolivars as the amount field is pre-filled: 2 decimals, or empty when nothing is owed. */
export const bsFieldText = (bs: number | null | undefined): string => (bs != null && bs > 0 ? bs.toFixed(2) : '');
