import { describe, expect, test } from 'vitest';
import { bsToUsd, centsTimes, exactCents, exactDecimal, multiplyToCents, roundCents, roundUsd4, usdToBs } from './money';

describe('the two roundings', () => {
  test('exact rounding reads the written decimal; plain rounding the stored double', () => {
    expect(exactDecimal(1.005, 2)).toBe(101n);
    expect(roundCents(1.005)).toBe(1);
    expect(roundUsd4(1.00005)).toBe(1.0001);
  });

  test.each([
    { x: -2.345, p: 2, want: -235n },
    { x: -0.005, p: 2, want: -1n },
    { x: 2.345, p: 2, want: 235n },
    { x: 36.123456785, p: 8, want: 3612345679n },
    { x: 1.2345, p: 4, want: 12345n },
    { x: 1e22, p: 2, want: 10n ** 24n },
  ])('exactDecimal($x, $p) = $want (halves away from zero)', ({ x, p, want }) =>
    expect(exactDecimal(x, p)).toBe(want));

  test.each([undefined, null, NaN, Infinity, 'abc', '', {}])('exactDecimal(%s) counts as 0', (x) =>
    expect(exactDecimal(x, 4)).toBe(0n));

  test('numeric text is read as its number', () => expect(exactCents('12.345')).toBe(1235));

  test('plain rounding sends halves up and never returns -0', () => {
    expect(roundCents(-0.125)).toBe(-0.12);
    expect(roundCents(0.125)).toBe(0.13);
    expect(Object.is(roundCents(-0.001), 0)).toBe(true);
  });
});

describe('usdToBs and bsToUsd', () => {
  test.each([
    { usd: 1.2345, rate: 36.12345678, bs: 44.59 },
    { usd: 2.73, rate: 36.5, bs: 99.65 },
    { usd: 0.01, rate: 36.5, bs: 0.37 },
    { usd: 5, rate: 0, bs: 0 },
    { usd: 0, rate: 36.5, bs: 0 },
    { usd: -2.73, rate: 36.5, bs: -99.65 },
  ])('usdToBs($usd, $rate) = $bs', ({ usd, rate, bs }) => expect(usdToBs(usd, rate)).toBe(bs));

  test.each([
    { bs: 100, rate: 36.5, usd: 2.74 },
    { bs: 36.49, rate: 36.5, usd: 1 },
    { bs: 36.51, rate: 36.5, usd: 1.01 },
    { bs: 0, rate: 36.5, usd: 0 },
    { bs: 100, rate: 0, usd: 0 },
    { bs: -5, rate: 36.5, usd: 0 },
  ])('bsToUsd($bs, $rate) = $usd', ({ bs, rate, usd }) => expect(bsToUsd(bs, rate)).toBe(usd));

  test('bsToUsd is the smallest dollar amount in cents that reaches the bolivars', () => {
    // Seeded so that a failure reproduces.
    let seed = 0x5eed;
    const random = () => {
      seed = (seed + 0x6d2b79f5) | 0;
      let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
      t ^= t + Math.imul(t ^ (t >>> 7), 61 | t);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    for (let i = 0; i < 20_000; i++) {
      const bs = Math.floor(1 + random() * 5_000_000) / 100; // 0.01 .. 50 000.00
      const rate = Math.floor(1 + random() * 100_000_000_000) / 1e8; // up to 1 000, 8 decimals
      const usd = bsToUsd(bs, rate);
      const reached = usdToBs(usd, rate) >= bs;
      const oneCentLessShort = usdToBs(roundCents(usd - 0.01), rate) < bs;
      if (!reached || !oneCentLessShort) throw new Error(`bsToUsd(${bs}, ${rate}) = ${usd}`);
    }
  });
});

test.each([
  { x: 100, f: 0.03, want: 3 },
  { x: 33.33, f: 0.03, want: 1 }, // 0.9999 rounds to a cent
  { x: 16.5, f: 0.03, want: 0.5 }, // 0.495 exactly, half away from zero
  { x: -16.5, f: 0.03, want: -0.5 },
])('multiplyToCents($x, $f) = $want', ({ x, f, want }) => expect(multiplyToCents(x, f)).toBe(want));

test.each([
  { cents: 550, f: 0.03, want: 17 }, // 16.5 exactly: the double 5.50 x 0.03 would give 16
  { cents: 5155, f: 0.03, want: 155 },
  { cents: -550, f: 0.03, want: -17 },
  { cents: 100, f: 0.123456785, want: 12 },
])('centsTimes($cents, $f) = $want cents', ({ cents, f, want }) => expect(centsTimes(cents, f)).toBe(want));
