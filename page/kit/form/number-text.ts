// The typing rule of number fields kept as text: digits and one decimal point.
// Pure functions so the rule is tested without a form around it.

/** Keeps digits and points; of the points only the first (later digits join the decimals). */
export function sanitizeNumberText(typed: string): string {
  const kept = typed.replace(/[^0-9.]/g, '');
  const point = kept.indexOf('.');
  if (point < 0) return kept;
  return kept.slice(0, point + 1) + kept.slice(point + 1).replace(/\./g, '');
}

/** What a number field shows: a missing value or NaN shows as empty. */
export function numberToText(value: unknown): string {
  if (typeof value === 'number') return Number.isNaN(value) ? '' : String(value);
  if (typeof value === 'string') return value;
  return '';
}

/** What leaving the field stores: the number read from the text, or '' when there is none. */
export function textToNumber(text: string): number | '' {
  const trimmed = text.trim();
  if (trimmed === '' || trimmed === '.') return '';
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : '';
}
