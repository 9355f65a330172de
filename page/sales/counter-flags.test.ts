// The counter's switches read from real SQLite.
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
} from './counter-flags';

useLocalDb();

beforeEach(() => resetCounterFlagsForTests());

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

  test('switches loaded together all hold', async () => {
    await setLocalSetting('pos_sell_by_weight', 'si');
    await setLocalSetting('pos_escaneo_obligatorio', 'no');
    await setLocalSetting('pos_omit_prescriptions', 'si');
    await Promise.all([loadSellByWeight(), loadMandatoryScan(), loadOmitFlags()]);
    expect([isSellByWeight(), isScanRequired(), omitPrescriptions()]).toEqual([true, false, true]);
  });
});
