// The drawer's foreign denominations and the arithmetic over bill counts: sums, lists the
// back end reads, and the greedy composition that decides which change the drawer can give.
// Counts are kept as typed (text); a missing or unreadable count is 0.
import { formatBsNumber, formatUsd } from '../model/formats';
import { roundCents } from '../model/money';

export const USD_DENOMS: readonly number[] = [100, 50, 20, 10, 5, 2, 1];
export const EUR_DENOMS: readonly number[] = [500, 200, 100, 50, 20, 10, 5];

/** Counts per denomination as typed; numbers are accepted where they come from arithmetic. */
export type BillCounts = Readonly<Record<number, string | number | null | undefined>>;

export interface DenominationCount {
  count: number;
  currency: string;
  denomination: number;
}

/** Any currency other than euros uses the dollar list. */
export function denomsFor(currency: string | null | undefined): readonly number[] {
  return currency === 'EUR' ? EUR_DENOMS : USD_DENOMS;
}

export const currencySymbol = (currency: string | null | undefined): string => (currency === 'EUR' ? '€' : '$');

/** "USD" or "EUR": anything that is not euros is dollars. */
export const billCurrency = (currency: string | null | undefined): 'USD' | 'EUR' => (currency === 'EUR' ? 'EUR' : 'USD');

/** A whole count of at least 0; "", "x", "-2" and 2.5 read as 0. */
export function countOf(counts: BillCounts, denomination: number): number {
  const raw = counts[denomination];
  const n = typeof raw === 'number' ? raw : typeof raw === 'string' && /^\s*\d+\s*$/.test(raw) ? Number(raw) : 0;
  return Number.isSafeInteger(n) && n > 0 ? n : 0;
}

export function sumDenoms(denominations: readonly number[], counts: BillCounts): number {
  return roundCents(denominations.reduce((sum, d) => sum + d * countOf(counts, d), 0));
}

export function toDenominationList(currency: string, counts: BillCounts): DenominationCount[] {
  return denomsFor(currency)
    .map((denomination) => ({ count: countOf(counts, denomination), currency, denomination }))
    .filter((entry) => entry.count > 0);
}

export function fromDenominationList(currency: string, list: readonly DenominationCount[]): Record<number, string> {
  const counts: Record<number, string> = {};
  for (const entry of list) {
    if (entry.currency === currency && entry.count > 0) counts[entry.denomination] = String(entry.count);
  }
  return counts;
}

/** The drawer's stock (`getBillStock`) of one currency as counts. */
export const stockToCounts = (stock: readonly DenominationCount[], currency: string): Record<number, string> =>
  fromDenominationList(currency, stock);

export function addCounts(a: BillCounts, b: BillCounts): Record<number, string> {
  const sum: Record<number, string> = {};
  for (const d of new Set([...Object.keys(a), ...Object.keys(b)].map(Number))) {
    const n = countOf(a, d) + countOf(b, d);
    if (n > 0) sum[d] = String(n);
  }
  return sum;
}

/** Greedy walk from the largest bill in whole cents: the bills taken and the cents left. */
function greedyWalk(amount: number, stock: BillCounts, denominations: readonly number[]) {
  let left = Math.round(amount * 100);
  const taken: Record<number, number> = {};
  for (const d of [...denominations].sort((x, y) => y - x)) {
    const cents = Math.round(d * 100);
    if (cents <= 0) continue;
    const n = Math.min(countOf(stock, d), Math.floor(left / cents));
    if (n > 0) {
      taken[d] = n;
      left -= n * cents;
    }
  }
  return { taken, left };
}

/** The bills that make the amount exactly, or null when it is negative or cannot be made. */
export function composeAmount(amount: number, stock: BillCounts, denominations: readonly number[] = USD_DENOMS): Record<number, number> | null {
  if (!(amount >= 0)) return null;
  const { taken, left } = greedyWalk(amount, stock, denominations);
  return left === 0 ? taken : null;
}

/** The largest amount not above the target that the same greedy walk reaches. */
export function maxGivable(target: number, stock: BillCounts, denominations: readonly number[] = USD_DENOMS): number {
  if (!(target > 0)) return 0;
  const { taken } = greedyWalk(target, stock, denominations);
  return sumDenoms(denominations, taken);
}

/** Denominations repeated by their counts, largest first: {20: 2, 5: 1} gives [20, 20, 5]. */
export function expandBillCounts(counts: BillCounts): number[] {
  return Object.keys(counts)
    .map(Number)
    .filter((d) => d > 0)
    .sort((a, b) => b - a)
    .flatMap((d) => Array.from({ length: countOf(counts, d) }, () => d));
}

export interface CountDifference {
  denomination: number;
  contado: number;
  esperado: number;
  dif: number;
}

/** Per denomination where the count and the drawer's record disagree; dif = counted - expected. */
export function countDifferences(currency: string, counted: BillCounts, expected: BillCounts): CountDifference[] {
  return denomsFor(currency)
    .map((denomination) => {
      const contado = countOf(counted, denomination);
      const esperado = countOf(expected, denomination);
      return { denomination, contado, esperado, dif: contado - esperado };
    })
    .filter((d) => d.dif !== 0);
}

/** "$120 + €50": one sum per currency that has any, dollars first; "" when none. */
export function amountsText(amounts: Readonly<Record<string, number>>): string {
  return ['USD', 'EUR']
    .filter((c) => (amounts[c] ?? 0) > 0)
    .map((c) => `${currencySymbol(c)}${formatWhole(amounts[c]!)}`)
    .join(' + ');
}

/** Bills add up to whole amounts; a cent part shows only when there is one. */
const formatWhole = (n: number): string => (Number.isInteger(n) ? String(n) : roundCents(n).toFixed(2).replace('.', ','));

/** A sum of bills as the counter shows money: $1.234,00 or € 1.234,00. */
export function formatBillAmount(currency: string, amount: number): string {
  return currency === 'EUR' ? `€ ${formatBsNumber(amount)}` : formatUsd(amount);
}

/** What names a bill on screen: its serial, or its place among the bills of its value. */
export const billLabel = (serial: string | null | undefined, position: number): string =>
  serial && serial.trim() ? serial.trim() : `sin serial · ${position}`;

/** Each item's 1-based place among the earlier items of the same currency and value. */
export function positionsByValue<T extends { denomination: number; currency?: string }>(items: readonly T[]): Map<T, number> {
  const seen = new Map<string, number>();
  const positions = new Map<T, number>();
  for (const item of items) {
    const key = `${billCurrency(item.currency)}:${item.denomination}`;
    const p = (seen.get(key) ?? 0) + 1;
    seen.set(key, p);
    positions.set(item, p);
  }
  return positions;
}
