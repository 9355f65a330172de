// How the customer's profile words time: the last purchase counted back from today and a
// prescription's expiry counted forward. Pure: the caller gives "now".
import { formatDate } from './formats';

const DAY_MS = 24 * 60 * 60 * 1000;

/** 0 "hoy", 1 "ayer", under 30 "hace n días", else whole months of 30 days. */
export function lastPurchaseText(daysAgo: number): string {
  const days = Math.max(0, Math.floor(daysAgo));
  if (days === 0) return 'hoy';
  if (days === 1) return 'ayer';
  if (days < 30) return `hace ${days} días`;
  const months = Math.floor(days / 30);
  return months === 1 ? 'hace 1 mes' : `hace ${months} meses`;
}

/** An instant from ISO text or SQLite's "YYYY-MM-DD HH:MM:SS" (UTC); null when unreadable. */
function instantOf(value: string | null | undefined): Date | null {
  const text = value?.trim();
  if (!text) return null;
  const sqlite = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}(:\d{2}(\.\d+)?)?$/.test(text) ? `${text.replace(' ', 'T')}Z` : text;
  const date = new Date(sqlite);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The days left rounded up: a prescription that ends later today still "vence hoy" only at 0. */
export function expiryText(expiresAt: string | null | undefined, now: Date): string {
  const expiry = instantOf(expiresAt);
  if (!expiry) return 'sin vencimiento';
  const days = Math.ceil((expiry.getTime() - now.getTime()) / DAY_MS);
  const date = formatDate(expiry);
  if (days < 0) return `vencido el ${date}`;
  if (days === 0) return 'vence hoy';
  if (days === 1) return 'vence mañana';
  if (days <= 15) return `vence en ${days} días (${date})`;
  return `vence el ${date}`;
}
