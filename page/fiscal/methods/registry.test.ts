// The registry of document methods: every `<name>.method` module, in file order, and the
// ones offered now as their settings say.
import { afterEach, expect, test, vi } from 'vitest';
import { setStoreBackend, type StoreLoader } from '../../platform/store';
import { memoryStores } from '../../platform/testing/memory-store';
import { resetThermalSettingsForTests, THERMAL_SETTINGS_FILE } from '../../receipts/settings';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from '../settings';
import { documentMethods, listEnabledDocumentMethods } from './registry';

afterEach(() => {
  setStoreBackend();
  resetFiscalSettingsForTests();
  resetThermalSettingsForTests();
  vi.restoreAllMocks();
});

function useStores(thermal: Record<string, unknown> | 'unreadable'): void {
  const stores = memoryStores({ [FISCAL_SETTINGS_FILE]: { port: 'COM3' }, ...(thermal === 'unreadable' ? {} : { [THERMAL_SETTINGS_FILE]: thermal }) });
  const load: StoreLoader = async (path) => {
    if (thermal === 'unreadable' && path === THERMAL_SETTINGS_FILE) throw new Error('archivo dañado');
    return stores.load(path);
  };
  setStoreBackend(load);
  resetFiscalSettingsForTests();
  resetThermalSettingsForTests();
}

test('the three methods, with their types and labels', () => {
  expect(documentMethods.map((m) => [m.key, m.documentType, m.label, m.documentLabel, m.reportToBackend ?? true])).toEqual([
    ['hka_fiscal', 'hka_fiscal', 'Factura fiscal (HKA)', 'Factura', true],
    ['no_print', 'no_print', 'No imprimir', 'No imprimir', false],
    ['thermal_receipt', 'factura_termica', 'Comprobante no fiscal (ticketera)', 'Comprobante no fiscal (ticketera)', true],
  ]);
});

test.each([
  { name: 'receipt printer enabled', thermal: { enabled: true, target: 'COM4' }, keys: ['hka_fiscal', 'no_print', 'thermal_receipt'] },
  { name: 'receipt printer not enabled', thermal: { enabled: false }, keys: ['hka_fiscal', 'no_print'] },
  { name: 'receipt settings unreadable: left out', thermal: 'unreadable' as const, keys: ['hka_fiscal', 'no_print'] },
])('enabled methods, $name', async ({ thermal, keys }) => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  useStores(thermal);
  expect((await listEnabledDocumentMethods()).map((m) => m.key)).toEqual(keys);
});
