// @vitest-environment jsdom
// "Impresora fiscal" through a bridge stand-in and the settings in memory; the back end
// is unreachable on loopback, so the stored serial decides the binding.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { configureClientForTests } from '../backend/api-client';
import { setStoreBackend } from '../platform/store';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { memoryStores, type MemoryStores } from '../platform/testing/memory-store';
import { forgetVerifiedSerialForTests } from './binding';
import { FiscalPrinterDialog } from './fiscal-printer-dialog';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from './settings';

let bridge: BridgeStandIn;
let stores: MemoryStores;

beforeEach(() => {
  configureClientForTests({ apiUrl: 'http://127.0.0.1:9/api', timeoutMs: 1_000 });
  stores = memoryStores({ [FISCAL_SETTINGS_FILE]: { port: '/dev/ttyUSB0', igtfFiscalMedium: 8, pairedFiscalSerial: 'Z1A01' } });
  setStoreBackend(stores.load);
  resetFiscalSettingsForTests();
  forgetVerifiedSerialForTests();
  bridge = installBridgeStandIn((cmd) => {
    if (cmd === 'hka_run') return JSON.stringify({ ok: true, printer_connected: true, port_opened: true, status: 4, error: 0, send_result: null, message: 'Impresora conectada.' });
    return JSON.stringify({ ok: true, report: 'X', machine_serial: 'z1a01', last_z_number: '41', general_rate1_sale: 100, general_rate1_tax: 16 });
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  setStoreBackend();
  resetFiscalSettingsForTests();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function openDialog() {
  render(<FiscalPrinterDialog open onClose={() => {}} />);
  const dialog = screen.getByRole('dialog', { name: 'Impresora fiscal' });
  const portField = within(dialog).getByLabelText('Puerto de la impresora fiscal') as HTMLInputElement;
  await waitFor(() => expect(portField.value).toBe('/dev/ttyUSB0'));
  return { dialog, portField };
}

test('"Probar conexión" shows the printer connected; "Guardar puerto" saves the trimmed port and keeps the medium', async () => {
  const { dialog, portField } = await openDialog();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Probar conexión' }));
  expect(await within(dialog).findByText('Impresora conectada')).toBeTruthy();
  expect(within(dialog).getByText('Puerto abierto: sí')).toBeTruthy();
  expect(bridge.calls[0]).toEqual({ cmd: 'hka_run', args: { port: '/dev/ttyUSB0' } });

  fireEvent.change(portField, { target: { value: '  COM4 ' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar puerto' }));
  await waitFor(() => expect(stores.saved.get(FISCAL_SETTINGS_FILE)).toMatchObject({ enabled: true, port: 'COM4', igtfEnabled: false, igtfFiscalMedium: 8 }));
});

test('"Leer Reporte X" shows the report card; "Verificar y vincular" answers from the stored serial', async () => {
  const { dialog } = await openDialog();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Leer Reporte X (totales del día)' }));
  expect(await within(dialog).findByText('Reporte X · Máquina z1a01')).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Verificar y vincular' }));
  expect(await within(dialog).findByText('Impresora vinculada a esta caja · serial Z1A01')).toBeTruthy();
});

test('a port that cannot be opened shows the reworded text', async () => {
  bridge.answer(() => { throw 'No se pudo abrir el puerto /dev/ttyUSB0: Permission denied'; });
  const { dialog } = await openDialog();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Probar conexión' }));
  expect(await within(dialog).findByText(
    'Otro programa está usando la impresora fiscal. Ciérrelo y vuelva a intentarlo. (Detalle técnico: /dev/ttyUSB0, Permission denied)',
  )).toBeTruthy();
});
