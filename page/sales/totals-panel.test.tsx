// @vitest-environment jsdom
// The totals panel over the real cart totals: the units still to scan in every figure, the
// tax rows per VAT rate, the remaining amount, and the font steps of the big total.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import type { Payment } from '../payments/payment';
import type { CartLine } from './cart-state';
import { computeCartTotals } from './cart-totals';
import { TotalsPanel } from './totals-panel';
import { bigTotalFontPx, totalsFigures, vatRateText } from './totals-panel-figures';

afterEach(cleanup);

const line = (over: Partial<CartLine> = {}): CartLine => ({
  productId: 'p1', sku: '1', name: 'Ibuprofeno', shortName: null, presentation: '', unitPrice: 1.16, vatRate: 0.16,
  promoDiscount: 0, discount: 0, quantity: 1, scanRequired: false, decimales: 0, targetQuantity: null, targetLocked: false,
  requiresRx: false, isControlled: false, ...over,
});
const selling = { active: false, invoiceId: null };
const totalsOf = (lines: CartLine[], payments: Payment[] = [], percibeIgtf = false) =>
  computeCartTotals({ lines, payments, returnMode: selling }, { rate: 500, paymentMethods: [], percibeIgtf, tasaReposicion: null, igtfRate: 0.03 });
const cash = (bs: number): Payment => ({ id: 1, method: 'EFECTIVO_BS', methodLabel: 'Efectivo bolívares', amountUSD: bs / 500, isFx: false, details: '', enteredBs: bs });

describe('figures at a rate of 500', () => {
  test.each([
    {
      name: 'one unit scanned of two: the missing one counts everywhere',
      lines: [line({ scanRequired: true, targetQuantity: 2 })], payments: [],
      want: { totalBs: 'Bs. 1.160,00', totalUsd: '$2,32', toScan: 'Incluye 1 unidad por escanear', remainingBs: 'Bs. 1.160,00',
        rows: [['Exento (E):', 'Bs. 0,00'], ['Base Imponible (G):', 'Bs. 1.000,00'], ['IVA (16%):', 'Bs. 160,00']] },
    },
    {
      name: 'none scanned of three: units in the plural',
      lines: [line({ scanRequired: true, quantity: 0, targetQuantity: 3 })], payments: [],
      want: { totalBs: 'Bs. 1.740,00', totalUsd: '$3,48', toScan: 'Incluye 3 unidades por escanear' },
    },
    {
      name: 'paid in full in bolivar cash',
      lines: [line({ quantity: 2 })], payments: [cash(1160)],
      want: { totalBs: 'Bs. 1.160,00', toScan: null, remainingBs: 'Bs. 0,00', remainingUsd: '$0,00' },
    },
    {
      name: 'two VAT rates and an exempt line: a base row per rate, highest first',
      lines: [line({ productId: 'a' }), line({ productId: 'b', unitPrice: 1.08, vatRate: 0.08 }), line({ productId: 'c', unitPrice: 1, vatRate: 0 })],
      payments: [],
      want: { rows: [['Exento (E):', 'Bs. 500,00'], ['Base Imponible (G):', 'Bs. 1.000,00'], ['   al 16%:', 'Bs. 500,00'],
        ['   al 8%:', 'Bs. 500,00'], ['IVA (16% + 8%):', 'Bs. 120,00']] },
    },
    {
      name: 'only exempt lines: the VAT row without rates',
      lines: [line({ unitPrice: 1, vatRate: 0 })], payments: [],
      want: { rows: [['Exento (E):', 'Bs. 500,00'], ['Base Imponible (G):', 'Bs. 0,00'], ['IVA:', 'Bs. 0,00']] },
    },
  ])('$name', ({ lines, payments, want }) => {
    const f = totalsFigures({ totals: totalsOf(lines, payments), payments, returnMode: false, exchangeRate: 500 });
    const { rows, ...rest } = want;
    expect(f).toMatchObject(rest);
    if (rows) expect(f.rows.map((r) => [r.label, r.bs])).toEqual(rows);
  });

  test('a branch that charges IGTF shows its row', () => {
    const f = totalsFigures({ totals: totalsOf([line()], [], true), payments: [], returnMode: false, exchangeRate: 500 });
    expect(f.rows.at(-1)?.label).toBe('IGTF (3% Divisas):');
  });
});

test.each([
  { text: 'Bs. 1.160,00', short: false, px: 40 },
  { text: 'Bs. 1.160,00', short: true, px: 32 },
  { text: 'Bs. 11.116.160,00', short: false, px: 34 },
  { text: 'Bs. 1.111.116.160,00', short: false, px: 28 },
  { text: 'Bs. 1.111.116.160,00', short: true, px: 28 },
])('the big total $text on a short screen $short: $px px', ({ text, short, px }) => {
  expect(bigTotalFontPx(text, short)).toBe(px);
});

test.each([[0.16, '16%'], [0.08, '8%'], [0.125, '12,50%']])('VAT rate %s reads %s', (rate, text) => {
  expect(vatRateText(rate)).toBe(text);
});

test('the panel shows the sale with a unit still to scan', () => {
  const lines = [line({ scanRequired: true, targetQuantity: 2 })];
  render(<TotalsPanel totals={totalsOf(lines)} payments={[]} returnMode={false} exchangeRate={500} />);
  expect(screen.getByText('Total a Pagar')).toBeTruthy();
  expect(screen.getByTestId('total-bs').textContent).toBe('Bs. 1.160,00');
  expect(screen.getByTestId('total-usd').textContent).toBe('$2,32');
  expect(screen.getByText('Incluye 1 unidad por escanear')).toBeTruthy();
  expect(screen.getByText('Base Imponible (G):')).toBeTruthy();
  expect(screen.getByText('IVA (16%):')).toBeTruthy();
  expect(screen.getByText('Saldo Restante')).toBeTruthy();
});
