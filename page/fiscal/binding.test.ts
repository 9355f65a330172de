// Binding the fiscal printer to the till against the back-end simulator over loopback;
// the printer's X report comes from a bridge stand-in.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { configureClientForTests } from '../backend/api-client';
import { useClientFixture } from '../backend/testing/client-fixture';
import { fetchMyTerminal } from '../session/terminal-api';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { forgetVerifiedSerialForTests, readMachineSerial, verifyFiscalSerial } from './binding';
import { FISCAL_SETTINGS_FILE, loadFiscalPrinterSettings, resetFiscalSettingsForTests, setPairedFiscalSerial } from './settings';

const fixture = useClientFixture();
let bridge: BridgeStandIn;
let printerSerial: string;

beforeEach(() => {
  resetFiscalSettingsForTests();
  forgetVerifiedSerialForTests();
  printerSerial = ' z1a0000002 ';
  bridge = installBridgeStandIn(() => JSON.stringify({ ok: true, report: 'X', machine_serial: printerSerial }));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  resetFiscalSettingsForTests();
  vi.restoreAllMocks();
});

const setDevices = (devices: Record<string, unknown>) => fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices });
const minutesAgo = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();
const printerReads = () => bridge.calls.filter((c) => c.cmd === 'hka_report').length;
const bindPosts = async () => (await fixture.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/terminals/me/fiscal-printer'));
const storedSerial = () => fixture.stores.saved.get(FISCAL_SETTINGS_FILE)?.pairedFiscalSerial;

describe('readMachineSerial', () => {
  test('trimmed and upper-cased; an empty serial or a failed read is a message', async () => {
    expect(await readMachineSerial('COM3')).toEqual({ ok: true, serial: 'Z1A0000002' });
    printerSerial = '  ';
    expect(await readMachineSerial('COM3')).toEqual({ ok: false, message: 'La impresora no devolvió su número de serie.' });
    bridge.answer(() => JSON.stringify({ ok: false, report: 'X', error: 0, message: 'La impresora no respondió al status S1.' }));
    expect(await readMachineSerial('COM3')).toEqual({ ok: false, message: 'La impresora no respondió al status S1.' });
  });
});

describe('verifyFiscalSerial', () => {
  test('another printer than the bound one: mismatch naming both serials', async () => {
    await setDevices({ fiscalPrinterSerial: 'z1a0000001' });
    const check = await verifyFiscalSerial('COM3');
    expect(check).toMatchObject({ ok: false, reason: 'mismatch', serial: 'Z1A0000002' });
    expect(check.ok === false && check.message).toBe(
      'La impresora conectada (serial Z1A0000002) no es la vinculada a esta caja (Z1A0000001). Si se reemplazó la impresora, pida al administrador que pulse «Re-emparejar» en el administrativo (Organización → Terminales POS → esta caja, «Impresora fiscal») y después «Verificar y vincular» acá, con Ctrl+Alt+I → «Impresora fiscal».',
    );
    expect(storedSerial()).toBe('Z1A0000001');
  });

  test('pairing armed 10 minutes ago binds the connected printer', async () => {
    await setDevices({ fiscalPairingArmedAt: minutesAgo(10), fiscalIgtfEnabled: true });
    expect(await verifyFiscalSerial('COM3')).toEqual({ ok: true, serial: 'Z1A0000002', bound: true });
    expect(await bindPosts()).toHaveLength(1);
    expect(storedSerial()).toBe('Z1A0000002');
    expect((await loadFiscalPrinterSettings()).igtfEnabled).toBe(true); // the terminal's IGTF switch mirrored
    expect(await fetchMyTerminal()).toMatchObject({ fiscalPrinterSerial: 'Z1A0000002', fiscalPairingArmedAt: null });
  });

  test('pairing armed 31 minutes ago does not bind', async () => {
    await setDevices({ fiscalPairingArmedAt: minutesAgo(31) });
    const check = await verifyFiscalSerial('COM3');
    expect(check).toMatchObject({ ok: false, reason: 'no-pairing', serial: 'Z1A0000002' });
    expect(check.ok === false && check.message).toMatch(/^Esta caja no tiene impresora fiscal vinculada\. Pida al administrador que pulse «Habilitar emparejamiento»/);
    expect(await bindPosts()).toHaveLength(0);
  });

  test('a second call without force reads nothing from the printer; force reads again', async () => {
    await setDevices({ fiscalPrinterSerial: 'Z1A0000002' });
    expect(await verifyFiscalSerial('COM3')).toEqual({ ok: true, serial: 'Z1A0000002' });
    expect(await verifyFiscalSerial('COM3')).toEqual({ ok: true, serial: 'Z1A0000002' });
    expect(printerReads()).toBe(1);
    await verifyFiscalSerial('COM3', { force: true });
    expect(printerReads()).toBe(2);
  });

  test('with the back end down the stored serial decides', async () => {
    configureClientForTests({ apiUrl: 'http://127.0.0.1:9/api', timeoutMs: 2_000 });
    await setPairedFiscalSerial('Z1A0000002');
    expect(await verifyFiscalSerial('COM3')).toEqual({ ok: true, serial: 'Z1A0000002' });
    await setPairedFiscalSerial('Z1A0000009');
    expect(await verifyFiscalSerial('COM3', { force: true })).toMatchObject({ ok: false, reason: 'mismatch', serial: 'Z1A0000002' });
  });

  test('a printer that cannot be read', async () => {
    bridge.answer(() => { throw 'No se pudo abrir el puerto COM3: No such file or directory'; });
    expect(await verifyFiscalSerial('COM3')).toEqual({
      ok: false,
      reason: 'read-failed',
      message: 'La impresora fiscal no responde. Revise que esté encendida y que su cable esté conectado a esta computadora, y vuelva a intentarlo. (Detalle técnico: COM3, No such file or directory)',
    });
  });
});
