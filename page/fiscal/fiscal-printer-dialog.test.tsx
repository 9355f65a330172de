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

test('programming IGTF: the confirmation lists the commands; confirmed, the rates go to the printer and IGTF is on', async () => {
  bridge.answer((cmd) => cmd === 'hka_config'
    ? JSON.stringify({ ok: true, sent: 4, error: 0, message: 'Comandos aceptados.' })
    : JSON.stringify({ ok: true }));
  const { dialog } = await openDialog();
  expect(within(dialog).getByText('La máquina todavía no está configurada para IGTF. Hasta hacerlo, la factura cierra sin desglosarlo.')).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Configurar la máquina para IGTF…' }));
  const confirm = within(dialog).getByRole('alertdialog', { name: 'Programar la impresora' });
  expect(within(confirm).getByText('Esto PROGRAMA la impresora del puerto /dev/ttyUSB0')).toBeTruthy();
  expect(confirm.querySelector('pre')?.textContent).toBe('PJ5001\nPJ6316\nPT11600108001310010300\nPt');
  fireEvent.click(within(confirm).getByRole('button', { name: 'Confirmar y programar' }));
  expect(await within(dialog).findByText('Máquina configurada: la factura desglosa el IGTF (3 %) sobre lo pagado en divisa.')).toBeTruthy();
  expect(bridge.calls).toContainEqual({ cmd: 'hka_config', args: { port: '/dev/ttyUSB0', commands: ['PJ5001', 'PJ6316', 'PT11600108001310010300', 'Pt'] } });
  await waitFor(() => expect(stores.saved.get(FISCAL_SETTINGS_FILE)).toMatchObject({ igtfEnabled: true, igtfFiscalMedium: 8 }));
  expect(within(dialog).queryByRole('alertdialog')).toBeNull();
});

test('a blank IGTF medium saved deletes it from the file', async () => {
  const { dialog } = await openDialog();
  const mediumField = within(dialog).getByLabelText('Medio fiscal del IGTF (opcional)') as HTMLInputElement;
  expect(mediumField.value).toBe('8');
  fireEvent.change(mediumField, { target: { value: '' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar medio del IGTF' }));
  await waitFor(() => expect(stores.saved.get(FISCAL_SETTINGS_FILE)).not.toHaveProperty('igtfFiscalMedium'));
});

// The dialog is taller than the till's screen: a failure shows right under the action
// that failed, before whatever comes next, not at the dialog's far end.
test.each([
  { action: 'Probar conexión', fails: 'hka_run', next: () => screen.getByRole('heading', { name: '2 · Impresora vinculada a esta caja' }) },
  { action: 'Imprimir prueba', fails: 'hka_run', next: () => screen.getByRole('button', { name: 'Probar copia no fiscal (crédito)' }) },
  { action: 'Leer Reporte X (totales del día)', fails: 'hka_report', next: () => screen.getByRole('button', { name: 'Probar copia no fiscal (crédito)' }) },
])('a failure of $action shows under it, before what follows', async ({ action, fails, next }) => {
  const text = 'No se pudo abrir el puerto /dev/ttyUSB0: No such file or directory';
  bridge.answer((cmd) => {
    if (cmd !== fails) return JSON.stringify({ ok: true });
    if (cmd === 'hka_report') return JSON.stringify({ ok: false, report: 'X', error: 0, message: text });
    throw text;
  });
  const { dialog } = await openDialog();
  const button = within(dialog).getByRole('button', { name: action });
  fireEvent.click(button);
  const alert = await within(dialog).findByText(/^La impresora fiscal no responde\. .*\(Detalle técnico: \/dev\/ttyUSB0, No such file or directory\)$/);
  const follows = (a: Node, b: Node) => Boolean(a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING);
  expect(follows(button, alert)).toBe(true);
  expect(follows(alert, next())).toBe(true);
});
