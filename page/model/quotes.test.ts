// The quoted discount as a table: today's price against the quote's, its discount and expiry;
// the quote's totals, its Caracas dates and the name of the sale that used it.
import { describe, expect, test } from 'vitest';
import {
  defaultValidUntil, isQuoteExpired, parseQuoteDate, quoteAlreadyUsedMessage, quoteExpiredMessage, quoteTotals, quotedDiscountFraction,
  saleReferenceLabel,
} from './quotes';

test.each([
  { today: 10, quoted: 8, percent: 0, expired: false, fraction: 0.2 },
  { today: 7.5, quoted: 8, percent: 0, expired: false, fraction: 0 },
  { today: 8, quoted: 8, percent: 0, expired: false, fraction: 0 },
  { today: 10, quoted: 10, percent: 10, expired: false, fraction: 0.1 },
  { today: 10, quoted: 8, percent: 0, expired: true, fraction: 0 },
  { today: 0, quoted: 8, percent: 0, expired: false, fraction: 0 },
  { today: 10, quoted: 0, percent: 0, expired: false, fraction: 0 },
  { today: 10, quoted: 8, percent: 100, expired: false, fraction: 0 },
  { today: 10, quoted: 8, percent: Number.NaN, expired: false, fraction: 0.2 },
])('today $today, quoted $quoted less $percent %, expired $expired: $fraction', ({ today, quoted, percent, expired, fraction }) => {
  expect(quotedDiscountFraction({ currentUnitPriceUsd: today, quotedUnitPriceUsd: quoted, quotedDiscountPercent: percent, expired }))
    .toBeCloseTo(fraction, 10);
});

describe('quoteTotals', () => {
  test('two lines of 1 × 11.60 at 16 %: 23.20, tax 3.20, subtotal 20.00', () => {
    const line = { quantity: 1, unitPriceUsd: 11.6, discountPercent: 0, vatRate: 0.16 };
    expect(quoteTotals([line, line])).toEqual({ lineTotals: [11.6, 11.6], subtotalUsd: 20, taxUsd: 3.2, totalUsd: 23.2 });
  });

  test('three lines of 0.25 at 16 %: VAT summed before rounding gives 0.10', () => {
    const line = { quantity: 1, unitPriceUsd: 0.25, discountPercent: 0, vatRate: 0.16 };
    expect(quoteTotals([line, line, line])).toMatchObject({ taxUsd: 0.1, totalUsd: 0.75, subtotalUsd: 0.65 });
  });

  test('a discount and an exempt line; missing numbers count as 0', () => {
    expect(quoteTotals([
      { quantity: 2, unitPriceUsd: 10, discountPercent: 20, vatRate: 0 },
      { quantity: null, unitPriceUsd: 5 },
    ])).toEqual({ lineTotals: [16, 0], subtotalUsd: 16, taxUsd: 0, totalUsd: 16 });
  });
});

describe('quote dates are Caracas calendar days (this machine runs in Asia/Tokyo)', () => {
  test.each([
    ['2024-02-25', '2024-03-03'],
    ['2024-12-28', '2025-01-04'],
    ['2023-02-25', '2023-03-04'],
  ])('defaultValidUntil(%s) = %s', (day, expected) => {
    expect(defaultValidUntil(day)).toBe(expected);
  });

  test.each([
    { validUntil: '2026-03-10', now: '2026-03-10T23:59:00-04:00', expired: false },
    { validUntil: '2026-03-10', now: '2026-03-11T00:00:01-04:00', expired: true },
    { validUntil: '2026-03-09', now: '2026-03-10T12:00:00-04:00', expired: true },
    { validUntil: '2026-03-10T12:00:00.000Z', now: '2026-03-10T23:59:00-04:00', expired: false },
    { validUntil: null, now: '2030-01-01T00:00:00Z', expired: false },
    { validUntil: 'mañana', now: '2030-01-01T00:00:00Z', expired: false },
  ])('valid until $validUntil, at $now: expired $expired', ({ validUntil, now, expired }) => {
    expect(isQuoteExpired(validUntil, new Date(now))).toBe(expired);
  });

  test('parseQuoteDate: a plain day starts at midnight in Caracas; a date-time as written; nonsense is none', () => {
    expect(parseQuoteDate('2026-03-10')?.toISOString()).toBe('2026-03-10T04:00:00.000Z');
    expect(parseQuoteDate('2026-03-10T15:30:00Z')?.toISOString()).toBe('2026-03-10T15:30:00.000Z');
    expect(parseQuoteDate('ayer')).toBeNull();
    expect(parseQuoteDate('')).toBeNull();
  });
});

test.each([
  [{ ticketNumber: 'T-9', terminalCode: 'C02' }, 'C01', 'T-9 de la caja C02'],
  [{ ticketNumber: 'T-9', terminalCode: 'C01' }, 'C01', 'T-9'],
  [{ ticketNumber: 'T-9' }, 'C01', 'T-9'],
  [{ ticketNumber: null, provisionalNumber: 'C02-000123' }, 'C01', 'C02-000123'],
  [{}, 'C01', null],
  [null, 'C01', null],
])('saleReferenceLabel(%j, %s) = %s', (sale, till, expected) => {
  expect(saleReferenceLabel(sale, till)).toBe(expected);
});

test('the texts of a quote charged at list price: used by another till\'s sale, or expired', () => {
  expect(quoteAlreadyUsedMessage(saleReferenceLabel({ ticketNumber: 'T-9', terminalCode: 'C02' }, 'C01')!))
    .toBe('Esta cotización ya se usó en la venta N.º T-9 de la caja C02: se cobra a precio de lista.');
  expect(quoteExpiredMessage('COT-2026-000902')).toBe('La cotización COT-2026-000902 está vencida: se cobra a precio de lista.');
});
