import { expect, test } from 'vitest';
import {
  applyLineDiscount,
  lineListAndDiscount,
  lineTotalWithVat,
  lineUnitTotalBs,
  lineUnitTotalExact,
  priceWithoutVat,
  vatBreakdown,
  vatBreakdownExact,
  type VatLine,
} from './vat';

const RATE = 36.5;
const mixedCart: VatLine[] = [
  { unitPrice: 1.16, vatRate: 0.16, quantity: 3 },
  { unitPrice: 2, vatRate: 0, quantity: 1 },
  { unitPrice: 0.545, discount: 0.1, vatRate: 0.08, quantity: 2 },
];

test('a mixed cart gives bases per rate, exempt, VAT and subtotal', () => {
  const b = vatBreakdown(mixedCart, RATE);
  expect([...b.baseByRateBs]).toEqual([[0.16, 109.5], [0.08, 33.12]]);
  expect(b.exemptBs).toBe(73);
  expect(b.vatBs).toBe(20.17); // 17.52 + 2.65
  expect(b.subtotalBs).toBe(235.79);
});

test('the exact variant does not cut the discounted unit to the cent first', () => {
  // 0.545 x 0.9 = 0.4905 USD: 17.90 Bs exactly against 17.885 via the cent-rounded price.
  const line = mixedCart[2]!;
  expect(lineUnitTotalBs(line, RATE)).toBeCloseTo(17.885, 10);
  expect(lineUnitTotalExact(line, RATE)).toBeCloseTo(17.90325, 10);
  expect([...vatBreakdownExact([line], RATE).baseByRateBs]).toEqual([[0.08, 33.16]]);
});

test('an empty list is all zeros and exempt lines never enter the map', () => {
  expect(vatBreakdown([], RATE)).toEqual({ subtotalBs: 0, baseByRateBs: new Map(), vatBs: 0, exemptBs: 0 });
  expect(vatBreakdown([mixedCart[1]!], RATE).baseByRateBs.size).toBe(0);
});

test('per-line figures', () => {
  expect(priceWithoutVat(42.34, 0.16)).toBe(36.5);
  expect(priceWithoutVat(10.005, 0)).toBe(10.01);
  expect(lineTotalWithVat(mixedCart[0]!, RATE)).toBe(127.02); // 36.50 x 1.16 x 3
  expect(applyLineDiscount(mixedCart[2]!)).toEqual({ ...mixedCart[2], unitPrice: 0.49, discount: 0 });
});

test('list price and discount are reported apart for the fiscal invoice', () => {
  // List: 0.545 -> 0.55 USD (cent of the double 0.545) = 20.075 Bs, base 18.59; discounted base 16.56.
  const { listaUnitBs, listaBaseBs, descuentoBs } = lineListAndDiscount(mixedCart[2]!, RATE);
  expect(listaUnitBs).toBeCloseTo(20.075, 10); // unit amounts stay unrounded
  expect([listaBaseBs, descuentoBs]).toEqual([18.59, 4.06]); // (18.59 - 16.56) x 2
  expect(lineListAndDiscount(mixedCart[0]!, RATE).descuentoBs).toBe(0);
});
