// Money, rate, date and RIF texts as the counter shows and prints them (es-VE: "."
// groups thousands, "," separates decimals). Numbers are built here rather than by the
// engine's locale data, whose grouping for Spanish differs between ICU versions.
import { CARACAS_TIME_ZONE, caracasDateParts } from './caracas-date';
import { roundCents } from './money';

const groupThousands = (digits: string): string => digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.');

/** The number with exactly 2 decimals, "." every three digits and "," before the decimals. */
export function formatBsNumber(value: number): string {
  if (!Number.isFinite(value)) return '—';
  // toFixed reads the double exactly and rounds ties up in magnitude, as Intl does.
  const [whole = '0', decimals = '00'] = Math.abs(value).toFixed(2).split('.');
  const grouped = groupThousands(whole);
  const negative = value < 0 && (whole !== '0' || decimals !== '00');
  return `${negative ? '-' : ''}${grouped},${decimals}`;
}

/** A whole count with "." every three digits: 1.234 (also where es-VE data would print 1234). */
export function formatCount(value: number): string {
  if (!Number.isFinite(value)) return '—';
  const whole = groupThousands(Math.abs(Math.round(value)).toFixed(0));
  return value < 0 && whole !== '0' ? `-${whole}` : whole;
}

/** Dollars with the narrow symbol: $1.234,50 and $-3,46. */
export function formatUsd(value: number): string {
  return `$${formatBsNumber(value)}`;
}

/** Bolivars: "Bs. 1.234,50". */
export function formatBs(value: number): string {
  return `Bs. ${formatBsNumber(value)}`;
}

/** Dollars shown in bolivars at the rate; "Bs. —" without a usable rate. */
export function formatUsdAsBs(usd: number, rate: number | null | undefined): string {
  if (!(typeof rate === 'number' && rate > 0)) return 'Bs. —';
  return formatBs(roundCents(usd) * rate);
}

/** "36,50 Bs/USD"; "— Bs/USD" without a usable rate. */
export function formatRate(rate: number | null | undefined): string {
  if (!(typeof rate === 'number' && rate > 0)) return '— Bs/USD';
  return `${formatBsNumber(rate)} Bs/USD`;
}

type DateInput = string | number | Date | null | undefined;

function toDate(value: Exclude<DateInput, null | undefined>): Date | null {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

const shortDateTime = new Intl.DateTimeFormat('es-VE', {
  weekday: 'short',
  day: '2-digit',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
  timeZone: CARACAS_TIME_ZONE,
});

/** "lun, 10 mar., 11:30 p. m." style, in Caracas time; "" for an empty or invalid value. */
export function formatShortDateTime(value: DateInput): string {
  if (value == null || value === '') return '';
  const date = toDate(value);
  return date ? shortDateTime.format(date) : '';
}

const PLAIN_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * DD/MM/YYYY. A plain YYYY-MM-DD text is only rearranged (no zone shift); any other
 * text or instant is shown as its Caracas date. "" for empty or invalid values.
 */
export function formatDate(value: DateInput): string {
  if (value == null || value === '') return '';
  if (typeof value === 'string') {
    const plain = PLAIN_DATE.exec(value);
    if (plain) return `${plain[3]}/${plain[2]}/${plain[1]}`;
  }
  const date = toDate(value);
  if (!date) return '';
  const { year, month, day } = caracasDateParts(date);
  return `${day}/${month}/${year}`;
}

const RIF = /^([VEJPG])-?(\d{9})$/;

/** "J-12345678-9" from j-123456789 or J123456789; anything else (P included) comes back as it came. */
export function formatRif(value: string | null | undefined): string {
  if (value == null) return '';
  const match = RIF.exec(value.trim().toUpperCase());
  if (!match || match[1] === 'P') return value;
  const digits = match[2]!;
  return `${match[1]}-${digits.slice(0, 8)}-${digits.slice(8)}`;
}
