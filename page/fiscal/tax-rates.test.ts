// The printer's tax-rate programming: the fields, the command list, and rates the
// printer's four digits cannot hold refused before anything is sent.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { currentTaxRatePercents, DEFAULT_TAX_RATES, programTaxRates, taxRateCommands, taxRateField } from './tax-rates';

let bridge: BridgeStandIn;
beforeEach(() => {
  bridge = installBridgeStandIn(() => JSON.stringify({ ok: true, sent: 4, message: 'Tasas programadas' }));
});
afterEach(() => {
  vi.unstubAllGlobals();
});

test.each([
  [16, '11600'], [8, '10800'], [31, '13100'], [3, '10300'], [12.5, '11250'], [0, '10000'], [99.99, '19999'],
])('taxRateField(%d) = %s', (percent, field) => expect(taxRateField(percent)).toBe(field));

test('the default list', () => {
  expect(DEFAULT_TAX_RATES).toEqual({ general: 16, reduced: 8, additional: 31, igtf: 3 });
  expect(taxRateCommands()).toEqual(['PJ5001', 'PJ6316', 'PT11600108001310010300', 'Pt']);
});

test('the current rates in percent, the additional always 31', () => {
  expect(currentTaxRatePercents()).toEqual({ general: 16, reduced: 8, additional: 31, igtf: 3 });
});

describe('programTaxRates', () => {
  test('sends the list with hka_config and answers the parsed result', async () => {
    expect(await programTaxRates('COM3', { general: 12.5, reduced: 8, additional: 31, igtf: 3 })).toMatchObject({ ok: true, sent: 4 });
    expect(bridge.calls).toEqual([
      { cmd: 'hka_config', args: { port: 'COM3', commands: ['PJ5001', 'PJ6316', 'PT11250108001310010300', 'Pt'] } },
    ]);
  });

  test.each([
    { rates: { ...DEFAULT_TAX_RATES, general: 100 }, says: 'La tasa general (100 %)' },
    { rates: { ...DEFAULT_TAX_RATES, igtf: -1 }, says: 'La tasa del IGTF (-1 %)' },
    { rates: { ...DEFAULT_TAX_RATES, reduced: 99.996 }, says: 'La tasa reducida (99,996 %)' },
    { rates: { ...DEFAULT_TAX_RATES, additional: Number.NaN }, says: 'La tasa adicional' },
  ])('refuses $says with nothing sent', async ({ rates, says }) => {
    await expect(programTaxRates('COM3', rates)).rejects.toThrow(says);
    await expect(programTaxRates('COM3', rates)).rejects.toThrow('la impresora fiscal acepta de 0 a 99,99 %. No se envió nada a la impresora.');
    expect(bridge.calls).toEqual([]);
  });
});
