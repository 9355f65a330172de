// Rounding and the exact dollar/bolivar conversions. Two roundings live here and
// are never interchangeable: roundCents/roundUsd4 round the double as stored (display,
// running sums); exactDecimal rounds the written decimal (every conversion that must balance).

/** Nearest cent of the double as stored, halves toward +infinity: roundCents(1.005) = 1. */
export function roundCents(x: number): number {
  return Math.round(x * 100) / 100 + 0; // + 0 turns -0 into 0
}

/** Nearest 1/10 000 of the double as stored, halves toward +infinity. */
export function roundUsd4(x: number): number {
  return Math.round(x * 10_000) / 10_000 + 0;
}

const TEN = 10n;
const pow10 = (n: number): bigint => TEN ** BigInt(n);

/** Divides a non-negative magnitude by `divisor`, halves away from zero. */
function divideHalfAway(value: bigint, divisor: bigint): bigint {
  const magnitude = value < 0n ? -value : value;
  const q = (magnitude + divisor / 2n) / divisor;
  return value < 0n ? -q : q;
}

/**
 * x scaled to p decimals (p <= 10) as an exact integer: the double is written with
 * 10 decimals (toFixed is correctly rounded), then rounded half away from zero to p.
 * exactDecimal(1.005, 2) = 101n; exactDecimal(-2.345, 2) = -235n. Missing or
 * non-numeric input counts as 0.
 */
export function exactDecimal(x: unknown, p: number): bigint {
  const value = typeof x === 'number' ? x : typeof x === 'string' && x.trim() !== '' ? Number(x) : NaN;
  if (!Number.isFinite(value) || value === 0) return 0n;
  const magnitude = Math.abs(value);
  // toFixed switches to exponent notation from 1e21; such doubles are integers anyway.
  const scaled10 = magnitude >= 1e21
    ? BigInt(magnitude) * pow10(10)
    : BigInt(magnitude.toFixed(10).replace('.', ''));
  const rounded = divideHalfAway(scaled10, pow10(10 - p));
  return value < 0 ? -rounded : rounded;
}

/** exactDecimal(x, 2) as a plain integer number of cents. */
export function exactCents(x: unknown): number {
  return Number(exactDecimal(x, 2));
}

/** a4 (amount at 4 decimals) times r8 (rate at 8 decimals) reduced to integer cents, half away from zero. */
export function scaledProductToCents(a4: bigint, r8: bigint): bigint {
  return divideHalfAway(a4 * r8, pow10(10));
}

/** Integer cents times f (exact at 8 decimals), to the cent half away from zero: 550 at 0.03 gives 17. */
export function centsTimes(cents: number, f: unknown): number {
  return Number(divideHalfAway(BigInt(Math.trunc(cents)) * exactDecimal(f, 8), pow10(8)));
}

/** x times f, both exact (x at 2 decimals, f at 8), to the cent half away from zero; returned in units. */
export function multiplyToCents(x: unknown, f: unknown): number {
  return centsTimes(exactCents(x), f) / 100;
}

/** Dollars (4 decimals) at a rate (8 decimals) to bolivars in cents: usdToBs(2.73, 36.5) = 99.65. */
export function usdToBs(usd: unknown, rate: unknown): number {
  return Number(scaledProductToCents(exactDecimal(usd, 4), exactDecimal(rate, 8))) / 100;
}

/**
 * The smallest dollar amount in whole cents whose usdToBs reaches the bolivars;
 * 0 when either input is not above 0. bsToUsd(100, 36.5) = 2.74 (2.73 gives only 99.65).
 */
export function bsToUsd(bs: unknown, rate: unknown): number {
  const target = exactDecimal(bs, 2);
  const rate8 = exactDecimal(rate, 8);
  if (target <= 0n || rate8 <= 0n) return 0;
  const toCents = (usdCents: bigint) => scaledProductToCents(usdCents * 100n, rate8);
  // Start from the inverse of the half-away reduction; it lands within a cent or two.
  const numerator = target * pow10(8) - 5n * pow10(7);
  let cents = (numerator + rate8 - 1n) / rate8;
  if (cents < 0n) cents = 0n;
  while (toCents(cents) < target) cents += 1n;
  while (cents > 0n && toCents(cents - 1n) >= target) cents -= 1n;
  return Number(cents) / 100;
}
