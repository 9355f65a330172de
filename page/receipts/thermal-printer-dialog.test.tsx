// @vitest-environment jsdom
// «Impresora de recibos» against the back-end simulator, the real pos.db and a bridge
// stand-in for the host's printer commands: what it shows, saves, reports and prints.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { upsertLocalBranches } from '../local-db/till-store';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { setStoreBackend } from '../platform/store';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { clearTerminalPairing } from '../session/pairing-store';
import { THERMAL_SETTINGS_FILE, resetThermalSettingsForTests } from './settings';
import { readable } from './testing/paper';
import { ThermalPrinterDialog } from './thermal-printer-dialog';

const fx = useClientFixture();
useLocalDb();
let bridge: BridgeStandIn;

beforeEach(() => {
  resetThermalSettingsForTests();
  bridge = installBridgeStandIn((cmd) => (cmd === 'list_printers' ? ['VELTO_Recibos', 'Oficina'] : 'ok'));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  resetThermalSettingsForTests();
  vi.restoreAllMocks();
});

async function openDialog() {
  render(<ThermalPrinterDialog open onClose={() => {}} />);
  const dialog = screen.getByRole('dialog', { name: 'Impresora de recibos' });
  await waitFor(() => expect(bridge.calls.map((c) => c.cmd)).toContain('list_printers'), { timeout: 10_000 });
  return dialog;
}

const equipoRecords = async () =>
  ((await fx.sim.control('GET', '/records')) as { equipo?: Record<string, unknown>[] }).equipo ?? [];

test('the stored settings and the branch\'s header show, with where the header comes from', async () => {
  fx.stores.saved.set(THERMAL_SETTINGS_FILE, { enabled: true, mode: 'printer', target: 'Oficina', business: { footer: 'Vuelva pronto', name: 'Guardado' } });
  await upsertLocalBranches([{ id: TEST_BRANCH, name: 'Sucursal Centro', legalName: 'Farmacia Los Andes C.A.', rif: 'J-40123456-7', phone: '0212-5551234' }]);
  const dialog = await openDialog();

  const printer = within(dialog).getByRole('combobox', { name: 'Impresora' }) as HTMLInputElement;
  await waitFor(() => expect(printer.value).toBe('Oficina'), { timeout: 10_000 }); // the stored settings have loaded
  expect((within(dialog).getByRole('switch', { name: 'Emitir por la ticketera (no fiscal)' }) as HTMLInputElement).checked).toBe(true);
  expect(within(dialog).getByLabelText('Vista previa del encabezado').textContent).toBe('J-40123456-7Farmacia Los Andes C.A.0212-5551234');
  expect(within(dialog).getByText(/^Sale de la ficha de la sucursal de esta caja\./)).toBeTruthy();
  expect((within(dialog).getByLabelText('Nota al pie') as HTMLInputElement).value).toBe('Vuelva pronto');
  expect(within(dialog).getByText('La impresora aparece instalada en Windows. Selecciónela de la lista.')).toBeTruthy();
});

test('the queue mode offers the printers the host names; another mode empties the target', async () => {
  fx.stores.saved.set(THERMAL_SETTINGS_FILE, { mode: 'printer', target: 'Oficina' });
  const dialog = await openDialog();
  const printer = within(dialog).getByRole('combobox', { name: 'Impresora' }) as HTMLInputElement;
  await waitFor(() => expect(printer.value).toBe('Oficina'), { timeout: 10_000 });

  fireEvent.change(printer, { target: { value: '' } });
  fireEvent.keyDown(printer, { key: 'ArrowDown' });
  expect((await screen.findAllByRole('option', {}, { timeout: 10_000 })).map((o) => o.textContent)).toEqual(['VELTO_Recibos', 'Oficina']);

  fireEvent.mouseDown(within(dialog).getByRole('combobox', { name: 'Conexión' }));
  fireEvent.click(await screen.findByRole('option', { name: 'Red (IP)' }, { timeout: 10_000 }));
  const destino = within(dialog).getByRole('textbox', { name: 'Destino' }) as HTMLInputElement;
  expect(destino.value).toBe('');
  expect(destino.placeholder).toBe('192.168.1.50 o 192.168.1.50:9100');
});

test('"Guardar configuración" saves, says whether the non-fiscal document is on, and reports the printer', async () => {
  await clearTerminalPairing(); // no branch: the till's own header
  fx.stores.saved.set(THERMAL_SETTINGS_FILE, { mode: 'network', target: '' });
  const dialog = await openDialog();
  const destino = await within(dialog).findByRole('textbox', { name: 'Destino' }, { timeout: 10_000 }); // the stored mode has loaded
  expect(within(dialog).getByText(/^Esta caja todavía no tiene los datos de su sucursal/)).toBeTruthy();
  fireEvent.change(destino, { target: { value: '  127.0.0.1:9100 ' } });
  fireEvent.click(within(dialog).getByRole('switch', { name: 'Emitir por la ticketera (no fiscal)' }));
  fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar configuración' }));

  expect(await within(dialog).findByText('Comprobante no fiscal por la ticketera ACTIVADO en este equipo.')).toBeTruthy();
  expect(fx.stores.saved.get(THERMAL_SETTINGS_FILE)).toMatchObject({ enabled: true, mode: 'network', target: '127.0.0.1:9100', business: { footer: 'Gracias por su compra' } });
  await waitFor(async () => expect(await equipoRecords()).toEqual([expect.objectContaining({ thermalPrinterName: 'Red (IP): 127.0.0.1:9100' })]));

  fireEvent.click(within(dialog).getByRole('switch', { name: 'Emitir por la ticketera (no fiscal)' }));
  fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar configuración' }));
  expect(await within(dialog).findByText('Comprobante no fiscal por la ticketera desactivado en este equipo.')).toBeTruthy();
  await waitFor(async () => expect((await equipoRecords()).map((r) => r.thermalPrinterName)).toEqual(['Red (IP): 127.0.0.1:9100', 'Desactivada']));
});

test('a save that fails says so and reports nothing', async () => {
  const load = fx.stores.load;
  setStoreBackend(async (path) => {
    const store = await load(path);
    return path === THERMAL_SETTINGS_FILE ? { ...store, save: () => Promise.reject(new Error('disco lleno')) } : store;
  });
  const dialog = await openDialog();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar configuración' }));
  expect(await within(dialog).findByText('No se pudo guardar: disco lleno')).toBeTruthy();
  expect(await equipoRecords()).toEqual([]);
});

test('"Imprimir recibo de prueba": off while the target is blank; prints the values on screen, unsaved; shows the host\'s refusal', async () => {
  await clearTerminalPairing();
  fx.stores.saved.set(THERMAL_SETTINGS_FILE, { mode: 'serial', target: '', business: { name: 'Farmacia de Prueba', rif: 'J-1' } });
  const dialog = await openDialog();
  const button = within(dialog).getByRole('button', { name: 'Imprimir recibo de prueba' }) as HTMLButtonElement;
  expect(button.disabled).toBe(true);

  fireEvent.change(await within(dialog).findByRole('textbox', { name: 'Destino' }, { timeout: 10_000 }), { target: { value: ' /dev/pts/9 ' } });
  fireEvent.click(button);
  expect(await within(dialog).findByText('Recibo de prueba enviado.')).toBeTruthy();
  const printed = bridge.calls.find((c) => c.cmd === 'raw_print');
  expect(printed?.args).toMatchObject({ mode: 'serial', target: '/dev/pts/9' });
  expect(readable(printed?.args.data as number[])).toEqual(expect.arrayContaining(['Farmacia de Prueba', 'RIF: J-1', 'IMPRESION DE PRUEBA']));
  expect(fx.stores.saved.get(THERMAL_SETTINGS_FILE)).toMatchObject({ target: '' });

  bridge.answer(() => {
    throw 'No se pudo abrir el puerto /dev/pts/9: No such file or directory';
  });
  fireEvent.click(button);
  expect(await within(dialog).findByText('No se pudo abrir el puerto /dev/pts/9: No such file or directory')).toBeTruthy();
});
