// The accent-free, upper-case form stored in `search_text` columns and compared with
// LIKE '%' || normalised input || '%', so "clavulanico" finds "CLAVULÁNICO".

/** Canonical decomposition, combining marks U+0300..U+036F dropped, upper case; "" for null. */
export function normalizeSearchText(text: string | null | undefined): string {
  if (!text) return '';
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toUpperCase();
}

/** The non-empty parts joined by one blank, normalised, runs of white space collapsed, trimmed. */
export function buildSearchText(parts: readonly (string | null | undefined)[]): string {
  const present = parts.filter((part): part is string => typeof part === 'string' && part !== '');
  return normalizeSearchText(present.join(' ')).replace(/\s+/g, ' ').trim();
}
