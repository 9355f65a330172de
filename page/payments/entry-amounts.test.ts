// The payment entry's arithmetic: what is owed in each currency, the amounts the fields
// start with, the dollars of a bolivar entry, and only cash passing what is owed.
import { describe, expect, test } from 'vitest';
import { usdToBs } from '../model/money';
import { bsEntryToUsd, entryPrefill, entryRemaining, euroToCover, exceedsOwed, eurToUsd, referenceDigits, referenceProblem } from './entry-amounts';

describe('remaining amounts and pre-filled fields', () => {
  test('Bs 100.00 owed at 36.5: the dollar field starts at 2.74, the least that covers it', () => {
    const remaining = entryRemaining({ remainingUSD: 2.7397, remainingBsExact: 100, rate: 36.5 });
    expect(remaining).toEqual({ bs: 100, eur: null, usd4: 2.7397 });
    expect(entryPrefill(remaining, 2.7397, 36.5, null, false)).toEqual({ usd: '2.74', bs: '100.00', eur: '' });
  });

  test('in a return the dollar field starts at the dollars owed, not a covering amount', () => {
    const remaining = entryRemaining({ remainingUSD: 2.7397, remainingBsExact: 100, rate: 36.5 });
    expect(entryPrefill(remaining, 2.7397, 36.5, null, true).usd).toBe('2.74');
    expect(entryPrefill(entryRemaining({ remainingUSD: 2.5, rate: 40 }), 2.5, 40, null, true).usd).toBe('2.50');
  });

  test('without exact bolivars nor a rate nothing is owed in bolivars', () => {
    expect(entryRemaining({ remainingUSD: 3, rate: null })).toEqual({ bs: null, eur: null, usd4: 3 });
  });

  test('the euro amount is the least whose dollars, in bolivars, reach what is owed', () => {
    const eur = euroToCover(100, 40, 36.5);
    expect(usdToBs(eurToUsd(eur, 40, 36.5), 36.5)).toBeGreaterThanOrEqual(100);
    expect(usdToBs(eurToUsd(eur - 0.01, 40, 36.5), 36.5)).toBeLessThan(100);
  });
});

test.each([
  { bs: 100, usd: 2.7397, why: 'exactly what is owed gives the remaining dollars' },
  { bs: 50, usd: 1.3699, why: 'another amount is bolivars / rate to 4 decimals' },
])('bsEntryToUsd: $why', ({ bs, usd }) => {
  expect(bsEntryToUsd(bs, 36.5, { bs: 100, usd4: 2.7397 })).toBe(usd);
});

test('bsEntryToUsd without a rate is 0', () => expect(bsEntryToUsd(100, null, { bs: 100, usd4: 2.74 })).toBe(0));

const owed100 = { remainingBs: 100, remainingUSD: 2.7397, rate: 36.5, returnMode: false };
test.each([
  { name: 'a transfer of Bs 100.01 against 100.00', payment: { amountUSD: 2.74, enteredBs: 100.01 }, over: true },
  { name: 'bolivars exactly owed', payment: { amountUSD: 2.7397, enteredBs: 100 }, over: false },
  { name: 'Zelle a few bolivar cents over, one cent less short', payment: { amountUSD: 2.74 }, over: false },
  { name: 'Zelle a whole cent over what covers', payment: { amountUSD: 2.75 }, over: true },
  { name: 'a euro payment within its own grain', payment: { amountUSD: 2.7403, granoUsd: 0.0119 }, over: false },
])('exceedsOwed: $name', ({ payment, over }) => {
  expect(exceedsOwed({ ...owed100, ...payment })).toBe(over);
});

test('exceedsOwed in a return compares dollars with half a cent of room', () => {
  expect(exceedsOwed({ ...owed100, returnMode: true, amountUSD: 2.744 })).toBe(false);
  expect(exceedsOwed({ ...owed100, returnMode: true, amountUSD: 2.746 })).toBe(true);
});

test('a reference keeps digits only, up to 12, and needs 8', () => {
  expect(referenceDigits('12-345-678')).toBe('12345678');
  expect(referenceDigits('1234567890123456')).toBe('123456789012');
  expect(referenceProblem('12345678', 'PAGO_MOVIL')).toBeNull();
  expect(referenceProblem('1234567', 'TRANSFERENCIA'))
    .toBe('La referencia de la transferencia son al menos los últimos 8 dígitos (hasta 12), sin letras.');
});
