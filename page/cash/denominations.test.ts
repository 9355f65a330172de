// Bill counts and the greedy composition the change relies on.
import { describe, expect, test } from 'vitest';
import {
  addCounts,
  amountsText,
  composeAmount,
  countDifferences,
  denomsFor,
  expandBillCounts,
  fromDenominationList,
  maxGivable,
  stockToCounts,
  sumDenoms,
  toDenominationList,
  USD_DENOMS,
} from './denominations';

describe('composeAmount and maxGivable', () => {
  const stock = { 20: '2', 5: '0', 1: '4' };

  test.each([
    { amount: 45, composed: null, max: 44 },
    { amount: 44, composed: { 20: 2, 1: 4 }, max: 44 },
    { amount: 21, composed: { 20: 1, 1: 1 }, max: 21 },
    { amount: 0, composed: {}, max: 0 },
    { amount: -1, composed: null, max: 0 },
    { amount: 3.5, composed: null, max: 3 },
    { amount: 100, composed: null, max: 44 },
  ])('$amount from {20: 2, 5: 0, 1: 4}: composed $composed, at most $max', ({ amount, composed, max }) => {
    expect(composeAmount(amount, stock, USD_DENOMS)).toEqual(composed);
    expect(maxGivable(amount, stock, USD_DENOMS)).toBe(max);
  });

  test('the walk is greedy, as the drawer hands bills out: 60 from 50 and three 20s is not made', () => {
    expect(composeAmount(60, { 50: 1, 20: 3 })).toBeNull();
    expect(maxGivable(60, { 50: 1, 20: 3 })).toBe(50);
  });

  test('euros walk their own list', () => {
    expect(composeAmount(700, { 500: 1, 200: 1 }, denomsFor('EUR'))).toEqual({ 500: 1, 200: 1 });
  });
});

describe('counts', () => {
  test('a missing or unreadable count is 0', () => {
    expect(sumDenoms(USD_DENOMS, { 20: '2', 10: '', 5: 'x', 2: '-1', 1: '1.5', 50: ' 1 ' })).toBe(90);
  });

  test('the lists the back end reads, in denomination order, and back', () => {
    const list = toDenominationList('EUR', { 5: '1', 500: '2', 20: '0' });
    expect(list).toEqual([{ count: 2, currency: 'EUR', denomination: 500 }, { count: 1, currency: 'EUR', denomination: 5 }]);
    expect(fromDenominationList('EUR', [...list, { count: 3, currency: 'USD', denomination: 20 }])).toEqual({ 500: '2', 5: '1' });
    expect(stockToCounts([{ currency: 'USD', denomination: 20, count: 3 }], 'USD')).toEqual({ 20: '3' });
  });

  test('any currency but euros uses the dollar list', () => expect(denomsFor('COP')).toEqual(USD_DENOMS));

  test('expanding, adding and comparing counts', () => {
    expect(expandBillCounts({ 5: '1', 20: '2', 1: '0' })).toEqual([20, 20, 5]);
    expect(addCounts({ 20: '1', 5: '2' }, { 20: '2', 10: '' })).toEqual({ 20: '3', 5: '2' });
    expect(countDifferences('USD', { 20: '3', 5: '1' }, { 20: '2', 5: '1', 1: '4' })).toEqual([
      { denomination: 20, contado: 3, esperado: 2, dif: 1 },
      { denomination: 1, contado: 0, esperado: 4, dif: -4 },
    ]);
  });

  test('amounts by currency read like $120 + €50', () => {
    expect(amountsText({ EUR: 50, USD: 120 })).toBe('$120 + €50');
    expect(amountsText({ USD: 0, EUR: 0 })).toBe('');
  });
});
