// Card data that may reach the journal (terminal answers, vouchers) is masked before it
// is stored: track data goes entirely, a card number keeps only its last four digits.
const TRACK1 = /%B\d{12,19}\^[^?]*\?/g;
const TRACK2 = /;?\d{12,19}=\d[^?\s"]*\??/g;
// 13 to 19 digits, optionally grouped by single blanks or dashes.
const PAN = /(?<!\d)(?:\d[ -]?){12,18}\d(?!\d)/g;

export function maskCardText(text: string): string {
  return text
    .replace(TRACK1, '[pista omitida]')
    .replace(TRACK2, '[pista omitida]')
    .replace(PAN, (match) => {
      const digits = match.replace(/\D/g, '');
      return `${'*'.repeat(digits.length - 4)}${digits.slice(-4)}`;
    });
}

/** The same masking through a parsed answer: strings masked, long digit numbers turned into masked text. */
export function maskCardData(value: unknown): unknown {
  if (typeof value === 'string') return maskCardText(value);
  if (typeof value === 'number' && Number.isInteger(value) && Math.abs(value) >= 1e12) return maskCardText(String(value));
  if (Array.isArray(value)) return value.map(maskCardData);
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value as Record<string, unknown>).map(([k, v]) => [k, maskCardData(v)]));
  }
  return value;
}
