// What the cashier typed in the search box, and a Venezuelan identity document read
// and checked: letter (V, E, J, G, P) and digits, with the RIF check digit. Pure.

export type SearchKind = 'FACTURA' | 'CLIENTE' | 'PRODUCTO';

export interface SearchText {
  kind: SearchKind;
  value: string;
}

export interface ParsedDocument {
  letter: string;
  digits: string;
}

export const CHECK_DIGIT_MESSAGE =
  'El dígito verificador del RIF no corresponde: revise el último dígito del número de documento.';
export const COMPANY_RIF_LENGTH_MESSAGE =
  'El RIF de una empresa (J o G) lleva 9 dígitos en el número de documento: los 8 del número y el verificador, sin guiones.';

const DOCUMENT_FORM = /^([VEJGP])(\d+)$/;
const PROVISIONAL_NUMBER = /^T[A-Z0-9]{1,3}-\d+$/;
const LETTER_VALUE: Record<string, number> = { V: 1, E: 2, J: 3, P: 4, G: 5 };
const CHECK_WEIGHTS = [3, 2, 7, 6, 5, 4, 3, 2];

/** Without white space, dots and hyphens, in capitals: "v-12.345.678" gives "V12345678". */
export const compactDocument = (text: string): string => text.replace(/[\s.-]/g, '').toUpperCase();

/**
 * Letter and digits of a document in any form the check accepts (dots, hyphens, blanks,
 * any case), or null. Every look-up reads documents through this one reading, so
 * "v-12.345.678" finds the customer stored as V 12345678.
 */
export function parseDocument(text: string | null | undefined): ParsedDocument | null {
  const match = DOCUMENT_FORM.exec(compactDocument(text ?? ''));
  return match ? { letter: match[1]!, digits: match[2]! } : null;
}

/** "V-12345678". */
export const documentText = (doc: ParsedDocument): string => `${doc.letter}-${doc.digits}`;

export function classifySearchText(text: string): SearchText {
  const trimmed = text.trim();
  if (trimmed.startsWith('#')) return { kind: 'FACTURA', value: trimmed.slice(1).replace(/\s/g, '') };
  const upper = trimmed.toUpperCase();
  if (PROVISIONAL_NUMBER.test(upper)) return { kind: 'FACTURA', value: upper };
  const doc = parseDocument(trimmed);
  if (doc) return { kind: 'CLIENTE', value: documentText(doc) };
  return { kind: 'PRODUCTO', value: trimmed };
}

/** The RIF check digit of a letter and 9 digits holds. */
function checkDigitHolds(letter: string, digits: string): boolean {
  let sum = 4 * (LETTER_VALUE[letter] ?? 0);
  CHECK_WEIGHTS.forEach((weight, i) => (sum += weight * Number(digits[i])));
  const check = 11 - (sum % 11);
  return (check >= 10 ? 0 : check) === Number(digits[8]);
}

export function validateDocumentNumber(text: string): { valid: boolean; reason?: string } {
  const doc = parseDocument(text);
  if (!doc) return { valid: false, reason: 'Formato inválido' };
  const { letter, digits } = doc;
  const n = digits.length;
  if (letter === 'V' || letter === 'E') {
    if (n < 6 || n > 9) return { valid: false, reason: 'La cédula debe tener entre 6 y 9 dígitos.' };
    if (n === 9 && !checkDigitHolds(letter, digits)) return { valid: false, reason: CHECK_DIGIT_MESSAGE };
    return { valid: true };
  }
  if (letter === 'P') return n >= 6 && n <= 15 ? { valid: true } : { valid: false, reason: 'Pasaporte inválido.' };
  if (n !== 9) return { valid: false, reason: COMPANY_RIF_LENGTH_MESSAGE };
  if (!checkDigitHolds(letter, digits)) return { valid: false, reason: CHECK_DIGIT_MESSAGE };
  return { valid: true };
}
