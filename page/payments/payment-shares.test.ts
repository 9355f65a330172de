import { describe, expect, test } from 'vitest';
import {
  adjustedTotalBs,
  allocateBsToPayments,
  bsAbsorberIndex,
  fixedBsOf,
  remainingBs,
  type MoneyPayment,
} from './payment-shares';

const RATE = 36.5;
const usdCash = (amountUSD: number): MoneyPayment => ({ method: 'EFECTIVO_USD', amountUSD, isFx: true });
const bsCash = (enteredBs?: number): MoneyPayment => ({ method: 'EFECTIVO_BS', amountUSD: 0, isFx: false, enteredBs });
const card = (terminalChargeBs: number, amountUSD = 0): MoneyPayment =>
  ({ method: 'TARJETA_DEBITO', amountUSD, isFx: false, terminalChargeBs });

test.each([
  { p: card(100.004), want: 100 },
  { p: { ...card(50), enteredBs: 70 }, want: 50 },
  { p: bsCash(12.345), want: 12.35 },
  { p: bsCash(0.005), want: null },
  { p: bsCash(undefined), want: null },
  { p: { ...bsCash(), enteredBs: '20.5' }, want: 20.5 },
])('fixedBsOf %# = $want', ({ p, want }) => expect(fixedBsOf(p)).toBe(want));

test('adjustedTotalBs moves the total by the dollars over, or by a fixed adjustment', () => {
  expect(adjustedTotalBs(null, 10, 10, RATE)).toBeNull();
  expect(adjustedTotalBs(100, 10, 10, RATE, -0.3)).toBe(99.7);
  expect(adjustedTotalBs(100, 11, 10, 0)).toBe(100);
  expect(adjustedTotalBs(100, 11, 10, RATE)).toBe(136.5);
});

describe('remainingBs', () => {
  test('counts foreign payments by their dollars and national ones by their bolivars', () => {
    // 2.73 USD = 99.65 Bs; card 50 Bs; 200 - 149.65.
    expect(remainingBs([usdCash(2.73), card(50, 999)], 200, RATE)).toBe(50.35);
  });
  test('a national payment without bolivars counts by its dollars', () =>
    expect(remainingBs([{ method: 'PAGO_MOVIL', amountUSD: 1, isFx: false }], 100, RATE)).toBe(63.5));
  test('is never negative', () => expect(remainingBs([usdCash(10)], 100, RATE)).toBe(0));
  test.each([
    { total: null, rate: RATE },
    { total: 100, rate: undefined },
    { total: 0, rate: RATE },
    { total: 100, rate: 0 },
  ])('is null without a total or rate ($total, $rate)', ({ total, rate }) =>
    expect(remainingBs([], total, rate)).toBeNull());
});

describe('allocateBsToPayments', () => {
  test('bolivar cash takes the whole national part, whatever was typed on it', () => {
    // 2 USD = 73.00 Bs foreign; 150.00 - 73.00 = 77.00 to the cash.
    expect(allocateBsToPayments([usdCash(2), bsCash(80)], 150, RATE)).toEqual([0, 77]);
  });

  test('without bolivar cash the last card absorbs the difference', () => {
    expect(allocateBsToPayments([card(60), card(40.01)], 100, RATE)).toEqual([60, 40]);
  });

  test('other national payments keep their own bolivars', () => {
    // A non-absorbing payment without bolivars counts its dollars: 1 USD = 36.50.
    const movil: MoneyPayment = { method: 'PAGO_MOVIL', amountUSD: 1, isFx: false };
    expect(allocateBsToPayments([movil, bsCash(), card(20)], 100, RATE)).toEqual([36.5, 43.5, 20]);
  });

  test('the rounding allowance comes off the foreign part and lands on the national part', () => {
    // Foreign 73.00 - 0.40 = 72.60; national 150.00 - 72.60.
    expect(allocateBsToPayments([usdCash(2), bsCash()], 150, RATE, 0.4)).toEqual([0, 77.4]);
    expect(allocateBsToPayments([usdCash(2), bsCash()], 150, RATE, -5)).toEqual([0, 77]);
  });

  test('the absorber is the last bolivar cash, else the last payment without fixed bolivars', () => {
    const movil: MoneyPayment = { method: 'PAGO_MOVIL', amountUSD: 1, isFx: false };
    expect(bsAbsorberIndex([bsCash(), card(10), bsCash(), usdCash(1)])).toBe(2);
    expect(bsAbsorberIndex([movil, card(10)])).toBe(0);
    expect(bsAbsorberIndex([card(10), card(20), usdCash(1)])).toBe(1);
    expect(bsAbsorberIndex([usdCash(1)])).toBe(-1);
    expect(allocateBsToPayments([card(10), movil, card(20)], 100, RATE)).toEqual([10, 70, 20]);
  });

  test('foreign cash beyond the document leaves the absorber at 0: the excess is change', () => {
    // 3 USD = 109.50 Bs against a 100.00 Bs document.
    expect(allocateBsToPayments([usdCash(3), bsCash(5)], 100, RATE)).toEqual([0, 0]);
    expect(allocateBsToPayments([card(30), usdCash(3), bsCash()], 100, RATE)).toEqual([30, 0, 0]);
  });

  test('shares add up to the national part to the cent', () => {
    const payments = [usdCash(1.2345), card(33.33), bsCash()];
    const shares = allocateBsToPayments(payments, 123.45, 36.12345678);
    // 1.2345 USD = 44.59 Bs; national part 78.86.
    expect(shares).toEqual([0, 33.33, 45.53]);
  });

  test('without a document total or rate, national payments keep their own bolivars', () => {
    const movil: MoneyPayment = { method: 'PAGO_MOVIL', amountUSD: 1.005, isFx: false };
    expect(allocateBsToPayments([usdCash(2), card(10), movil], null, 10)).toEqual([0, 10, 10.05]);
    expect(allocateBsToPayments([usdCash(2), movil], 100, undefined)).toEqual([0, 0]);
  });
});
