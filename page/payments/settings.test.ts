// Tax rates and replacement rates read from real SQLite.
import { beforeEach, describe, expect, test } from 'vitest';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { parseReplacementRates, replacementRateOn } from './replacement-rates';
import { getTaxRates, loadTaxRates, resetTaxRatesForTests, taxRateForCategory } from './tax-rates';

useLocalDb();

beforeEach(() => resetTaxRatesForTests());

describe('tax rates', () => {
  test.each([
    { stored: '0', general: 0.16 },
    { stored: '-5', general: 0.16 },
    { stored: '', general: 0.16 },
    { stored: 'abc', general: 0.16 },
    { stored: '12', general: 0.12 },
  ])('iva_general_pct "$stored" gives $general', async ({ stored, general }) => {
    await setLocalSetting('iva_general_pct', stored);
    expect(await loadTaxRates()).toEqual({ general, reduced: 0.08, igtf: 0.03 });
  });

  test('reduced and IGTF percentages become fractions', async () => {
    await setLocalSetting('iva_reduced_pct', '9');
    await setLocalSetting('igtf_pct', '2');
    await loadTaxRates();
    expect(getTaxRates()).toEqual({ general: 0.16, reduced: 0.09, igtf: 0.02 });
  });

  test.each([
    { type: 'EXENTO', rate: 0 },
    { type: 'Producto exempt', rate: 0 },
    { type: '', rate: 0 },
    { type: 'Reducido', rate: 0.07 },
    { type: 'reduced', rate: 0.07 },
    { type: 'reducida', rate: 0.16 },
    { type: 'General', rate: 0.16 },
  ])('taxRateForCategory("$type") is $rate', async ({ type, rate }) => {
    await setLocalSetting('iva_reduced_pct', '7');
    await loadTaxRates();
    expect(taxRateForCategory(type)).toBe(rate);
  });
});

describe('replacement rates', () => {
  const list = parseReplacementRates(
    JSON.stringify([
      { rate: 50, effectiveDate: '2024-05-02T00:00:00Z' },
      { rate: 48, effectiveDate: '2024-04-30' },
      { rate: 0, effectiveDate: '2024-05-01' },
      { rate: 47, effectiveDate: '30/04/2024' },
    ]),
  );

  test('entries with no positive rate or no YYYY-MM-DD date are dropped', () =>
    expect(list).toEqual([
      { rate: 50, effectiveDate: '2024-05-02' },
      { rate: 48, effectiveDate: '2024-04-30' },
    ]));

  test.each([
    { date: '2024-05-01', rate: 48 },
    { date: '2024-05-02', rate: 50 },
    { date: '2024-04-29', rate: null },
  ])('on $date the rate is $rate', ({ date, rate }) => expect(replacementRateOn(list, date)).toBe(rate));

  test.each(['', 'no es json', '{"rate":5}'])('unreadable list %j gives none', (text) =>
    expect(parseReplacementRates(text)).toEqual([]));
});
