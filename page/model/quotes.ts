// Quoted prices, pure: the discount that charges a quote's price on today's list price.
// The quotes screen and the recovery of a parked sale both use it. Also the quote's totals
// and its dates, which are Caracas calendar days whatever zone the machine is in.
import { CARACAS_TIME_ZONE, todayInCaracas } from './caracas-date';
import { roundCents } from './money';

export interface QuotedDiscountInput {
  currentUnitPriceUsd: number;
  quotedUnitPriceUsd: number;
  /** The quote's own discount on its unit price, in percent. */
  quotedDiscountPercent: number;
  expired: boolean;
}

/**
 * The fraction (0..1) that brings today's price down to the quoted one. A price that went
 * down since the quote is charged as it is today (0), and so is an expired quote.
 */
export function quotedDiscountFraction({
  currentUnitPriceUsd, quotedUnitPriceUsd, quotedDiscountPercent, expired,
}: QuotedDiscountInput): number {
  if (expired || !(currentUnitPriceUsd > 0)) return 0;
  const quoted = quotedUnitPriceUsd * (1 - (Number.isFinite(quotedDiscountPercent) ? quotedDiscountPercent : 0) / 100);
  if (!(quoted > 0) || !(quoted < currentUnitPriceUsd)) return 0;
  return Math.min(1, Math.max(0, 1 - quoted / currentUnitPriceUsd));
}

// ---- Quote records and their dates -------------------------------------------------

/** Days a new quote stays valid unless the cashier says otherwise. */
export const QUOTE_VALIDITY_DAYS = 7;

export interface QuoteTotalsLine {
  quantity?: number | null;
  unitPriceUsd?: number | null;
  discountPercent?: number | null;
  vatRate?: number | null;
}

export interface QuoteTotals {
  lineTotals: number[];
  subtotalUsd: number;
  taxUsd: number;
  totalUsd: number;
}

const n = (value: number | null | undefined): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Prices include VAT: each line is rounded to the cent, the VAT inside it is summed unrounded. */
export function quoteTotals(lines: readonly QuoteTotalsLine[]): QuoteTotals {
  let total = 0;
  let tax = 0;
  const lineTotals = lines.map((line) => {
    const amount = roundCents(n(line.quantity) * n(line.unitPriceUsd) * (1 - n(line.discountPercent) / 100));
    const rate = n(line.vatRate);
    if (rate > 0) tax += amount - amount / (1 + rate);
    total += amount;
    return amount;
  });
  const totalUsd = roundCents(total);
  const taxUsd = roundCents(tax);
  return { lineTotals, subtotalUsd: roundCents(totalUsd - taxUsd), taxUsd, totalUsd };
}

const PLAIN_DAY = /^(\d{4})-(\d{2})-(\d{2})/;
const DAY_MS = 86_400_000;

/**
 * The quote's calendar day in Caracas: a text beginning yyyy-mm-dd is that day as written,
 * any other date-time the Caracas day of that instant; null when unreadable.
 */
export function quoteDay(text: string | null | undefined): string | null {
  if (!text) return null;
  const plain = PLAIN_DAY.exec(text);
  if (plain && text.length === 10) return `${plain[1]}-${plain[2]}-${plain[3]}`;
  const instant = new Date(text);
  if (Number.isNaN(instant.getTime())) return plain ? `${plain[1]}-${plain[2]}-${plain[3]}` : null;
  return todayInCaracas(instant);
}

const caracasClock = new Intl.DateTimeFormat('en-US', {
  timeZone: CARACAS_TIME_ZONE, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric',
  hour: 'numeric', minute: 'numeric', second: 'numeric',
});

/** How far Caracas' wall clock is behind UTC at that instant, in ms (4 h today). */
function caracasLagMs(instant: Date): number {
  const parts = caracasClock.formatToParts(instant);
  const get = (type: Intl.DateTimeFormatPartTypes) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  const wall = Date.UTC(get('year'), get('month') - 1, get('day'), get('hour'), get('minute'), get('second'));
  return Math.floor(instant.getTime() / 1000) * 1000 - wall;
}

/**
 * A quote's date as an instant: yyyy-mm-dd is the start of that day in Caracas (whatever the
 * machine's zone), other texts are read as date-times; null when unreadable.
 */
export function parseQuoteDate(text: string | null | undefined): Date | null {
  if (!text) return null;
  if (/^\d{4}-\d{2}-\d{2}$/.test(text)) {
    const [y, m, d] = text.split('-').map(Number) as [number, number, number];
    const utcMidnight = Date.UTC(y, m - 1, d);
    if (Number.isNaN(utcMidnight)) return null;
    return new Date(utcMidnight + caracasLagMs(new Date(utcMidnight + DAY_MS / 2)));
  }
  const instant = new Date(text);
  return Number.isNaN(instant.getTime()) ? null : instant;
}

/** True once the whole validity day has ended in Caracas; false without a date. */
export function isQuoteExpired(validUntil: string | null | undefined, now: Date = new Date()): boolean {
  const day = quoteDay(validUntil);
  return day !== null && day < todayInCaracas(now);
}

/** The day `QUOTE_VALIDITY_DAYS` calendar days after a yyyy-mm-dd day. */
export function defaultValidUntil(day: string): string {
  const [y, m, d] = day.slice(0, 10).split('-').map(Number) as [number, number, number];
  return new Date(Date.UTC(y, m - 1, d + QUOTE_VALIDITY_DAYS)).toISOString().slice(0, 10);
}

/** The sale that used a quote, as the back end names it. */
export interface ConvertedSale {
  ticketNumber?: string | null;
  provisionalNumber?: string | null;
  terminalCode?: string | null;
}

/** "T-9", "T-9 de la caja C02" for another till's sale, else its provisional number; null without one. */
export function saleReferenceLabel(sale: ConvertedSale | null | undefined, tillCode: string | null): string | null {
  if (!sale) return null;
  if (sale.ticketNumber) {
    return sale.terminalCode && sale.terminalCode !== tillCode ? `${sale.ticketNumber} de la caja ${sale.terminalCode}` : sale.ticketNumber;
  }
  return sale.provisionalNumber || null;
}

export const quoteAlreadyUsedMessage = (sale: string): string =>
  `Esta cotización ya se usó en la venta N.º ${sale}: se cobra a precio de lista.`;

export const quoteExpiredMessage = (number: string): string =>
  `La cotización ${number} está vencida: se cobra a precio de lista.`;

export const quotedPriceReason = (number: string | null): string => `Precio cotizado en ${number ?? ''}`;
