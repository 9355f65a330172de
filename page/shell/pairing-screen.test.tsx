// @vitest-environment jsdom
// The pairing and device set-up screens against a real back-end simulator and a real
// pos.db: what the installer types, what reaches the back end, what is stored, and
// what the set-up reads back from the printers' store files and the payment services.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { Toaster } from 'sonner';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_PAIRING_CODE, TEST_TERMINAL } from '../../simulators/backend/testing';
import { setStoreBackend } from '../platform/store';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { upsertLocalTerminals } from '../local-db/till-store';
import { clearTerminalPairing, PAIRING_FILE, setCachedApiKey } from '../session/pairing-store';
import { useClientFixture } from '../backend/testing/client-fixture';
import { defaultSettings } from '../theme/default-settings';
import { SettingsProvider } from '../theme/settings-provider';
import { AppThemeProvider } from '../theme/theme-provider';
import { resetFiscalSettingsForTests } from '../fiscal/settings';
import { resetThermalSettingsForTests } from '../receipts/settings';
import { DeviceSetupScreen } from './device-setup-screen';
import { PAIRING_CODE_FORMAT_MESSAGE, PairingScreen } from './pairing-screen';

const fx = useClientFixture();
useLocalDb();
afterEach(cleanup);

/** As the page mounts the unpaired road: a query client, the theme and the toasts. */
function Shell({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <SettingsProvider defaultSettings={defaultSettings}>
        <AppThemeProvider>
          <Toaster />
          {children}
        </AppThemeProvider>
      </SettingsProvider>
    </QueryClientProvider>
  );
}

async function renderUnpaired() {
  await clearTerminalPairing();
  setCachedApiKey(null);
  const onPaired = vi.fn();
  render(
    <Shell>
      <PairingScreen onPaired={onPaired} />
    </Shell>,
  );
  const field = screen.getByLabelText('Código de emparejamiento') as HTMLInputElement;
  const type = (text: string) => fireEvent.change(field, { target: { value: text } });
  return { onPaired, field, type };
}

const pairRequests = async () => (await fx.sim.requests()).filter((r) => r.path === '/v1/terminals/pair');

describe('PairingScreen', () => {
  test('reads as the installer expects, with the button off while the field is blank', async () => {
    const { field } = await renderUnpaired();
    expect(screen.getByRole('heading', { name: 'Emparejar este equipo' })).toBeTruthy();
    expect(document.activeElement).toBe(field);
    expect(field.placeholder).toBe('ABC-DEF-GHI');
    expect(field.maxLength).toBe(11);
    expect((screen.getByRole('button', { name: 'Emparejar' }) as HTMLButtonElement).disabled).toBe(true);
    for (const text of [
      'Ingrese el código que le dio el administrador desde el panel para asociar este PC a una caja específica.',
      'El emparejamiento se hace una sola vez. Después este equipo queda fijo a su terminal; el cajero solo inicia sesión y abre caja.',
      '¿No tiene código? Pida al administrador que genere uno en el administrativo: Organización → Terminales POS → la caja, «Generar código» (o en la sucursal, pestaña «Cajas»).',
      'Ctrl+Alt+I no funciona en esta pantalla. Al emparejar se le ofrece configurar las impresoras y el pinpad; más adelante se vuelve con Ctrl+Alt+I, después de iniciar sesión.',
    ]) {
      expect(screen.getByText(text)).toBeTruthy();
    }
  });

  test('a code typed in lower case is upper-cased, sent on Enter, and the pairing announced', async () => {
    const { onPaired, field, type } = await renderUnpaired();
    type(TEST_PAIRING_CODE.toLowerCase());
    expect(field.value).toBe(TEST_PAIRING_CODE);
    fireEvent.submit(field.closest('form')!);

    await screen.findByText('Equipo emparejado a terminal CAJA-T2');
    expect(onPaired).toHaveBeenCalledTimes(1);
    expect((await pairRequests()).map((r) => r.body)).toEqual([{ code: TEST_PAIRING_CODE }]);
  });

  test.each(['ABC-DEF-GH0', 'ABC-DEF-GH1', 'ABCDEFGHJ'])('"%s" shows the format and sends nothing', async (code) => {
    const { onPaired, type } = await renderUnpaired();
    type(code);
    fireEvent.click(screen.getByRole('button', { name: 'Emparejar' }));
    expect(await screen.findByText(PAIRING_CODE_FORMAT_MESSAGE)).toBeTruthy();
    expect(await pairRequests()).toEqual([]);
    expect(onPaired).not.toHaveBeenCalled();
  });

  test('another till’s rows waiting: its text under the field, the till stays unpaired', async () => {
    await upsertLocalTerminals([{ id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1' }]);
    await enqueuePendingTicket({ clientUuid: 'v-1', cashSessionId: 's-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null, exchangeRateUsdBs: 100, payload: {} });
    const { onPaired, type } = await renderUnpaired();
    type(TEST_PAIRING_CODE);
    fireEvent.click(screen.getByRole('button', { name: 'Emparejar' }));

    expect(
      await screen.findByText(
        'Este equipo tiene 1 operación(es) sin subir de la caja CAJA-T1. Suba primero lo pendiente: empareje de nuevo con la caja CAJA-T1, espere a que la cola quede vacía y después empareje con la otra.',
      ),
    ).toBeTruthy();
    expect(onPaired).not.toHaveBeenCalled();
    expect(fx.stores.saved.get(PAIRING_FILE)).toEqual({});
  });

  test('Ctrl+Alt+I, either case, is swallowed and shows one hint toast', async () => {
    await renderUnpaired();
    const presses = [
      new KeyboardEvent('keydown', { key: 'i', code: 'KeyI', ctrlKey: true, altKey: true, bubbles: true, cancelable: true }),
      new KeyboardEvent('keydown', { key: 'I', code: 'KeyI', ctrlKey: true, altKey: true, shiftKey: true, bubbles: true, cancelable: true }),
    ];
    const reachedPage = vi.fn();
    document.addEventListener('keydown', reachedPage);
    for (const press of presses) act(() => void document.body.dispatchEvent(press));
    document.removeEventListener('keydown', reachedPage);

    expect(presses.map((p) => p.defaultPrevented)).toEqual([true, true]);
    expect(reachedPage).not.toHaveBeenCalled();
    const hint = 'Ctrl+Alt+I no funciona antes de emparejar. Escriba el código de emparejamiento: al terminar se le ofrece configurar las impresoras y el pinpad.';
    await waitFor(() => expect(screen.getAllByText(hint)).toHaveLength(1));
  });
});

describe('DeviceSetupScreen', () => {
  function renderSetup() {
    const onDone = vi.fn();
    render(
      <Shell>
        <DeviceSetupScreen onDone={onDone} />
      </Shell>,
    );
    return onDone;
  }
  const step = (title: string) => screen.getByRole('listitem', { name: title });

  test('shows the till, each printer from its stored settings, and the pin pad the back end names', async () => {
    fx.stores.saved.set('.fiscal.dat', { port: '/dev/ttyUSB0', pairedFiscalSerial: 'ZPA1234567', enabled: true });
    fx.stores.saved.set('.thermal.dat', { target: '  TM-T20  ', mode: 'printer' });
    await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, {
      devices: { paymentServices: { proveedor: { clave: 'sitef', nombre: 'Pinpad Sur' }, servicios: ['pinpad', 'vuelto_pago_movil'] } },
    });
    const onDone = renderSetup();

    expect(
      await screen.findByText(
        'Caja CAJA-T1 · Caja de prueba. Falta lo suyo: las impresoras de este equipo. Se configura ahora, una sola vez, antes de entregarle la caja al mostrador.',
      ),
    ).toBeTruthy();
    await within(step('Impresora fiscal')).findByText('Puerto /dev/ttyUSB0 · vinculada al serial ZPA1234567');
    expect(within(step('Impresora fiscal')).getByRole('button', { name: 'Revisar' })).toBeTruthy();
    expect(within(step('Impresora de recibos')).getByText('TM-T20')).toBeTruthy();
    await within(await screen.findByRole('listitem', { name: 'Pinpad del punto de venta' })).findByText('Pinpad Sur');
    expect(within(step('Pinpad del punto de venta')).getByRole('button', { name: 'Configurar' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Terminar e iniciar la caja' }));
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  test('the pin-pad step opens the provider menu in installation mode, with the services the back end names', async () => {
    await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, {
      devices: { paymentServices: { proveedor: { clave: 'sitef', nombre: 'Pinpad Sur' }, servicios: ['pinpad', 'vuelto_pago_movil'] } },
    });
    renderSetup();
    const pinpad = await screen.findByRole('listitem', { name: 'Pinpad del punto de venta' });
    fireEvent.click(within(pinpad).getByRole('button', { name: 'Configurar' }));
    const menu = await screen.findByRole('dialog', { name: /Pinpad del punto de venta/ });
    expect(within(menu).getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual(['Pruebas de Conexión', 'Instalación del equipo']);
    fireEvent.click(within(menu).getByRole('button', { name: 'Cerrar' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: /Pinpad del punto de venta/ })).toBeNull());
  });

  test('the fiscal printer step opens «Impresora fiscal» with the stored port', async () => {
    resetFiscalSettingsForTests();
    fx.stores.saved.set('.fiscal.dat', { port: '/dev/ttyUSB0' });
    renderSetup();
    await within(step('Impresora fiscal')).findByText('Puerto /dev/ttyUSB0 · falta vincular la impresora');
    fireEvent.click(within(step('Impresora fiscal')).getByRole('button', { name: 'Configurar' }));
    const dialog = await screen.findByRole('dialog', { name: 'Impresora fiscal' });
    await waitFor(() => expect((within(dialog).getByLabelText('Puerto de la impresora fiscal') as HTMLInputElement).value).toBe('/dev/ttyUSB0'));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cerrar' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Impresora fiscal' })).toBeNull());
    resetFiscalSettingsForTests();
  });

  test('the receipt printer step opens «Impresora de recibos»; what it saves shows on the step once closed', async () => {
    resetThermalSettingsForTests();
    fx.stores.saved.set('.thermal.dat', { mode: 'serial' });
    renderSetup();
    await within(step('Impresora de recibos')).findByText('Sin configurar');
    fireEvent.click(within(step('Impresora de recibos')).getByRole('button', { name: 'Configurar' }));
    const dialog = await screen.findByRole('dialog', { name: 'Impresora de recibos' });
    await within(dialog).findByRole('textbox', { name: 'Destino' }, { timeout: 10_000 }); // the stored settings have loaded
    fireEvent.mouseDown(within(dialog).getByRole('combobox', { name: 'Conexión' }));
    fireEvent.click(await screen.findByRole('option', { name: 'Red (IP)' }));
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Destino' }), { target: { value: '10.0.0.7' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar configuración' }));
    await within(dialog).findByText('Comprobante no fiscal por la ticketera desactivado en este equipo.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cerrar' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Impresora de recibos' })).toBeNull());
    await within(step('Impresora de recibos')).findByText('10.0.0.7');
    resetThermalSettingsForTests();
  });

  test('a port without binding, and nothing readable: the states say so and there is no pin-pad step', async () => {
    fx.stores.saved.set('.fiscal.dat', { port: 'COM3' });
    const load = fx.stores.load;
    setStoreBackend(async (path) => (path === '.thermal.dat' ? Promise.reject(new Error('archivo dañado')) : load(path)));
    await fx.sim.arm({ route: 'GET /v1/terminals/me', status: 503 });
    await fx.sim.arm({ route: 'GET /v1/payment-providers/mi-caja', status: 503 });
    renderSetup();

    await within(step('Impresora fiscal')).findByText('Puerto COM3 · falta vincular la impresora');
    expect(within(step('Impresora de recibos')).getByText('Sin configurar')).toBeTruthy();
    await waitFor(async () => expect((await fx.sim.requests()).map((r) => r.path)).toEqual(expect.arrayContaining(['/v1/terminals/me', '/v1/payment-providers/mi-caja'])));
    expect(
      screen.getByText('Falta lo suyo: las impresoras de este equipo. Se configura ahora, una sola vez, antes de entregarle la caja al mostrador.'),
    ).toBeTruthy();
    expect(screen.queryByRole('listitem', { name: 'Pinpad del punto de venta' })).toBeNull();
  });
});
