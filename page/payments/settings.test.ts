// Tax rates, counter flags and replacement rates read from real SQLite.
import { beforeEach, describe, expect, test } from 'vitest';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import {
  chargesIgtf,
  isScanRequired,
  isSellByWeight,
  loadMandatoryScan,
  loadOmitFlags,
  loadSellByWeight,
  omitCardDetails,
  omitPrescriptions,
  resetCounterFlagsForTests,
} from '../sales/counter-flags';
import { parseReplacementRates, replacementRateOn } from './replacement-rates';
import { getTaxRates, loadTaxRates, resetTaxRatesForTests, taxRateForCategory } from './tax-rates';

useLocalDb();

beforeEach(() => {
  resetTaxRatesForTests();
  resetCounterFlagsForTests();
});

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

describe('counter flags', () => {
  test.each([
    { stored: undefined, required: true },
    { stored: 'NO', required: false },
    { stored: 'false ', required: false },
    { stored: '0', required: false },
    { stored: '', required: true },
    { stored: 'quizá', required: true },
  ])('pos_escaneo_obligatorio $stored gives $required', async ({ stored, required }) => {
    if (stored !== undefined) await setLocalSetting('pos_escaneo_obligatorio', stored);
    await loadMandatoryScan();
    expect(isScanRequired()).toBe(required);
  });

  test('sell by weight and the omit switches take only an explicit yes', async () => {
    await setLocalSetting('pos_sell_by_weight', ' Sí ');
    await setLocalSetting('pos_omit_igtf', 'YES');
    await setLocalSetting('pos_omit_card_details', 'no');
    await setLocalSetting('pos_omit_prescriptions', '1');
    await loadSellByWeight();
    await loadOmitFlags();
    expect([isSellByWeight(), omitCardDetails(), omitPrescriptions()]).toEqual([true, false, true]);
    expect(chargesIgtf(true)).toBe(false);
  });

  test('IGTF is charged for a marked method while omit IGTF is off', async () => {
    await loadOmitFlags();
    expect([chargesIgtf(true), chargesIgtf(false)]).toEqual([true, false]);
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
