// The cart's totals: dollars, the bolivar account with IGTF, the blended price rate
// of a replacement rate, what scan-required lines still lack, and when a cart is payable.
import { describe, expect, test } from 'vitest';
import type { Payment } from '../payments/payment';
import type { CartLine } from './cart-state';
import { computeCartTotals, isCartPayable, linesToScanOf, unscannedLinesOf } from './cart-totals';

const line = (over: Partial<CartLine> = {}): CartLine => ({
  productId: 'p1', sku: '1', name: 'Ibuprofeno', shortName: null, presentation: '', unitPrice: 11.6, vatRate: 0.16,
  promoDiscount: 0, discount: 0, quantity: 2, scanRequired: false, decimales: 0, targetQuantity: null, targetLocked: false,
  requiresRx: false, isControlled: false, ...over,
});
const pay = (method: string, amountUSD: number, isFx: boolean, over: Partial<Payment> = {}): Payment =>
  ({ id: amountUSD * 1000, method, methodLabel: method, amountUSD, isFx, details: '', ...over });
const selling = { active: false, invoiceId: null };
const options = { rate: null as number | null, paymentMethods: [], percibeIgtf: true, tasaReposicion: null as number | null, igtfRate: 0.03 };

describe('a sale of 2 × 11.60 $ at 16 % with a Zelle of 10 $ and IGTF 3 %', () => {
  const input = { lines: [line()], payments: [pay('ZELLE', 10, true)], returnMode: selling };

  test('without a rate: dollars only, every bolivar field null', () => {
    const t = computeCartTotals(input, options);
    expect(t).toMatchObject({ taxableBaseUSD: 20, vatUSD: 3.2, exemptUSD: 0, subtotalUSD: 23.2, igtfUSD: 0.3, totalUSD: 23.5,
      paidUSD: 10, remainingUSD: 13.5, itemCount: 2, tasaDePrecios: null, reposicion: null, porEscanear: null });
    for (const field of ['subtotalBs', 'totalBs', 'igtfBs', 'igtfBaseBs', 'exemptBs', 'vatBs', 'taxableBaseBs', 'taxableBaseByRateBs',
      'faltaBs', 'changeBs', 'redondeoBs', 'sePasaBs'] as const) expect(t[field], field).toBeNull();
  });

  test('at 36.5: the account in bolivars', () => {
    const t = computeCartTotals(input, { ...options, rate: 36.5 });
    expect(t).toMatchObject({ subtotalBs: 846.8, igtfBaseBs: 365, igtfBs: 10.95, totalBs: 857.75, faltaBs: 492.75,
      taxableBaseBs: 730, vatBs: 116.8, taxableBaseByRateBs: { '0.16': 730 }, tasaDePrecios: 36.5, igtfUSD: 0.3, totalUSD: 23.5 });
    expect(t.remainingUSD).toBe(13.5);
    expect(isCartPayable(t, [])).toBe(false);
  });

  test('perception off: no IGTF at all', () => {
    const t = computeCartTotals(input, { ...options, rate: 36.5, percibeIgtf: false });
    expect(t).toMatchObject({ igtfBs: 0, igtfUSD: 0, totalBs: 846.8, faltaBs: 481.8 });
  });
});

describe('a replacement rate above the official one', () => {
  test('100 $ with 40 $ paid in dollars, rate 40, replacement 50: prices at 46', () => {
    const t = computeCartTotals(
      { lines: [line({ unitPrice: 100, vatRate: 0, quantity: 1 })], payments: [pay('EFECTIVO_USD', 40, true)], returnMode: selling },
      { ...options, rate: 40, tasaReposicion: 50, percibeIgtf: false },
    );
    expect(t.tasaDePrecios).toBe(46);
    expect(t.subtotalBs).toBe(4600);
    // The rest paid in dollars lowers the price rate: 60 $ without IGTF settles it all (100 $ × 40).
    expect(t.reposicion).toEqual({ tasa: 50, usdEnDivisa: 60, usdSinIgtf: 60 });
    expect(t.remainingUSD).toBe(60);
  });

  test('with IGTF the foreign amount that settles is larger than the one without IGTF', () => {
    const t = computeCartTotals(
      { lines: [line({ unitPrice: 100, vatRate: 0, quantity: 1 })], payments: [pay('EFECTIVO_USD', 40, true)], returnMode: selling },
      { ...options, rate: 40, tasaReposicion: 50 },
    );
    expect(t).toMatchObject({ subtotalBs: 4600, igtfBaseBs: 1600, igtfBs: 48, faltaBs: 3048 });
    expect(t.reposicion).toEqual({ tasa: 50, usdEnDivisa: 63, usdSinIgtf: 61.2 });
    expect(t.remainingUSD).toBe(61.2);
  });

  test('nothing paid in dollars: everything at the replacement rate', () =>
    expect(computeCartTotals({ lines: [line({ unitPrice: 10, vatRate: 0, quantity: 1 })], payments: [], returnMode: selling },
      { ...options, rate: 40, tasaReposicion: 50 }).tasaDePrecios).toBe(50));
});

describe('discounts, exempt lines and scanning', () => {
  test('savings and exempt lines', () => {
    const t = computeCartTotals({ lines: [line({ vatRate: 0, unitPrice: 3.33, quantity: 3, discount: 0.1 })], payments: [], returnMode: selling }, options);
    expect(t).toMatchObject({ exemptUSD: 8.99, taxableBaseUSD: 0, subtotalUSD: 8.99, savingsUSD: 1 });
  });

  test('a scan-required line short of its target: the missing units and what they add, in both currencies', () => {
    const short = line({ scanRequired: true, quantity: 1, targetQuantity: 3 });
    const t = computeCartTotals({ lines: [short], payments: [], returnMode: selling }, { ...options, rate: 36.5 });
    expect(t.porEscanear).toEqual({ unidades: 2, total: 23.2, exento: 0, base: 20, iva: 3.2,
      bs: { total: 846.8, exento: 0, base: 730, iva: 116.8, basePorAlicuota: { '0.16': 730 } } });
  });

  test('an unscanned line makes the cart not payable, however much was paid', () => {
    const lines = [line({ productId: 'a' }), line({ productId: 'b', scanRequired: true, quantity: 0, targetQuantity: 3 })];
    const t = computeCartTotals({ lines, payments: [pay('EFECTIVO_USD', 100, true)], returnMode: selling }, options);
    expect(unscannedLinesOf(lines, selling).map((l) => l.productId)).toEqual(['b']);
    expect(unscannedLinesOf(lines, { active: true, invoiceId: 'T-1' })).toEqual([]);
    expect(isCartPayable(t, unscannedLinesOf(lines, selling))).toBe(false);
    expect(isCartPayable(t, [])).toBe(true);
  });

  test.each([
    { name: 'none scanned, no target', l: { scanRequired: true, quantity: 0, targetQuantity: null }, toScan: true },
    { name: '1 of 2 scanned', l: { scanRequired: true, quantity: 1, targetQuantity: 2 }, toScan: true },
    { name: '2 of 2 scanned', l: { scanRequired: true, quantity: 2, targetQuantity: 2 }, toScan: false },
    { name: 'beyond the target', l: { scanRequired: true, quantity: 3, targetQuantity: 2 }, toScan: false },
    { name: 'not scan-required', l: { scanRequired: false, quantity: 0, targetQuantity: 2 }, toScan: false },
  ])('units still to scan: $name', ({ l, toScan }) => {
    const lines = [line({ productId: 'x', ...l })];
    expect(linesToScanOf(lines, selling).length).toBe(toScan ? 1 : 0);
    expect(linesToScanOf(lines, { active: true })).toEqual([]);
  });
});

test('return mode: no IGTF, total is the subtotal, change is what was handed over beyond it', () => {
  const t = computeCartTotals(
    { lines: [line({ quantity: 1 })], payments: [pay('EFECTIVO_BS', 12, false, { enteredBs: 450 })], returnMode: { active: true, invoiceId: 'T-1' } },
    { ...options, rate: 36.5 },
  );
  expect(t).toMatchObject({ igtfBs: 0, igtfBaseBs: 0, totalBs: 423.4, totalUSD: 11.6, changeBs: 26.6, changeUSD: 0.73, faltaBs: null });
});
