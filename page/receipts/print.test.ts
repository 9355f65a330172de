// The road to the printer through a bridge stand-in: what reaches `raw_print`, what the
// caller is answered, and that every print reads the settings as they are now.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setStoreBackend } from '../platform/store';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { memoryStores, type MemoryStores } from '../platform/testing/memory-store';
import { PAIRING_FILE, resetPairingStoreForTests } from '../session/pairing-store';
import { printReportSlip, printTestReceipt, printThermalDocument, printVoucherText } from './print';
import type { ReceiptDocument } from './receipt';
import { listReceiptPrinters, sendToReceiptPrinter } from './send';
import { THERMAL_SETTINGS_FILE, resetThermalSettingsForTests, saveThermalPrinterSettings } from './settings';
import { readable } from './testing/paper';

const SIN_IMPRESORA =
  'Esta caja no tiene impresora de recibos configurada. Soporte técnico la configura con Ctrl+Alt+I → «Impresora de recibos».';

let bridge: BridgeStandIn;
let stores: MemoryStores;

beforeEach(() => {
  // No pairing: the header is the till's own, and nothing asks pos.db or the back end.
  stores = memoryStores({ [PAIRING_FILE]: {}, [THERMAL_SETTINGS_FILE]: { enabled: true, mode: 'network', target: ' 127.0.0.1:9100 ' } });
  setStoreBackend(stores.load);
  resetPairingStoreForTests();
  resetThermalSettingsForTests();
  bridge = installBridgeStandIn((cmd) => (cmd === 'list_printers' ? ['Caja 1', 'Oficina'] : 'ok'));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  setStoreBackend();
  resetPairingStoreForTests();
  resetThermalSettingsForTests();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const prints = () => bridge.calls.filter((c) => c.cmd === 'raw_print');

describe('sendToReceiptPrinter', () => {
  test.each([
    { target: '' },
    { target: '  \t ' },
  ])('a blank target ($target.length blanks) answers the set-up message without calling the host', async ({ target }) => {
    expect(await sendToReceiptPrinter({ mode: 'network', target }, [1, 2])).toEqual({ success: false, message: SIN_IMPRESORA });
    expect(bridge.calls).toEqual([]);
  });

  test('the target goes trimmed with the mode and the bytes; an empty answer reads "ok"', async () => {
    bridge.answer(() => '');
    expect(await sendToReceiptPrinter({ mode: 'printer', target: '  Caja 1 ' }, [27, 64, 0, 255])).toEqual({ success: true, message: 'ok' });
    expect(bridge.calls).toEqual([{ cmd: 'raw_print', args: { mode: 'printer', target: 'Caja 1', data: [27, 64, 0, 255] } }]);
  });

  test('the host\'s refusal is passed on as it came', async () => {
    bridge.answer(() => {
      throw 'No se pudo conectar a 10.0.0.9:9100: Connection refused';
    });
    expect(await sendToReceiptPrinter({ mode: 'network', target: '10.0.0.9' }, [1])).toEqual({
      success: false,
      message: 'No se pudo conectar a 10.0.0.9:9100: Connection refused',
    });
  });
});

test('listReceiptPrinters: the host\'s names; a refusal is an empty list', async () => {
  expect(await listReceiptPrinters()).toEqual(['Caja 1', 'Oficina']);
  bridge.answer(() => {
    throw 'sin cola';
  });
  expect(await listReceiptPrinters()).toEqual([]);
});

const SALE: ReceiptDocument = {
  exchangeRateUsdBs: 40,
  lines: [{ name: 'Gasas', unitPrice: 1, quantity: 1, vatRate: 0 }],
};
const OPTIONS = { serie: 'A1', correlativo: 1, emitidaEl: '2026-12-17T19:04:09Z' };
const printedLines = (call = prints().at(-1)) => readable(call?.args.data as number[]);

describe('printThermalDocument', () => {
  test.each([
    { what: 'no rate at all', rates: {} },
    { what: 'both rates 0', rates: { exchangeRateUsdBs: 0, tasaDePreciosUsdBs: 0 } },
    { what: 'a rate that is not a number', rates: { exchangeRateUsdBs: 'n/d' } },
  ])('a document with lines and $what answers success false and prints nothing', async ({ rates }) => {
    const result = await printThermalDocument({ ...SALE, exchangeRateUsdBs: undefined, ...rates }, OPTIONS);
    expect(result).toEqual({
      success: false,
      message: 'El comprobante no tiene tasa de cambio: no se imprimió, para no mostrar los montos en Bs 0,00. Revise la tasa del día e intente de nuevo.',
    });
    expect(bridge.calls).toEqual([]);
  });

  test('a price rate alone is enough to print', async () => {
    expect(await printThermalDocument({ ...SALE, exchangeRateUsdBs: 0, tasaDePreciosUsdBs: 40 }, OPTIONS)).toEqual({ success: true, message: 'ok' });
    expect(printedLines()).toContain('GASAS (E)                           Bs 40,00');
  });

  test('each print loads the settings afresh, prints whatever `enabled` says, with the stored header', async () => {
    expect(await printThermalDocument(SALE, OPTIONS)).toEqual({ success: true, message: 'ok' });
    await saveThermalPrinterSettings({
      enabled: false, mode: 'serial', target: '/dev/ttyUSB0',
      business: { name: 'Farmacia Nueva', rif: '', address: '', cityState: '', phone: '', footer: 'Hasta luego' },
    });
    expect(await printThermalDocument(SALE, OPTIONS)).toEqual({ success: true, message: 'ok' });
    expect(prints().map((c) => [c.args.mode, c.args.target])).toEqual([['network', '127.0.0.1:9100'], ['serial', '/dev/ttyUSB0']]);
    expect(printedLines()).toEqual(expect.arrayContaining(['Farmacia Nueva', 'Hasta luego']));
  });

  test('settings that cannot be read reject', async () => {
    setStoreBackend(() => Promise.reject(new Error('No se pudo leer .thermal.dat')));
    await expect(printThermalDocument(SALE, OPTIONS)).rejects.toThrow('No se pudo leer .thermal.dat');
  });
});

describe('slips', () => {
  test('a blank voucher answers its message and prints nothing', async () => {
    expect(await printVoucherText(' \n ')).toEqual({ success: false, message: 'No hay comprobante que imprimir.' });
    expect(bridge.calls).toEqual([]);
  });

  test('a voucher and a report slip print with the settings; unreadable settings answer their text', async () => {
    expect(await printVoucherText('APROBADA', { title: 'Tarjeta' })).toEqual({ success: true, message: 'ok' });
    expect(printedLines()).toContain('APROBADA');
    expect(await printReportSlip({ title: 'ARQUEO', rows: [], secciones: [] })).toEqual({ success: true, message: 'ok' });
    expect(printedLines()).toContain('ARQUEO');

    resetThermalSettingsForTests();
    setStoreBackend(() => Promise.reject(new Error('No se pudo leer .thermal.dat')));
    expect(await printVoucherText('APROBADA')).toEqual({ success: false, message: 'No se pudo leer .thermal.dat' });
    expect(await printReportSlip({ title: 'ARQUEO', rows: [], secciones: [] })).toEqual({ success: false, message: 'No se pudo leer .thermal.dat' });
  });

  test('the test receipt goes with the settings given, saved or not', async () => {
    const business = { name: 'Sin guardar', rif: 'J-9', address: '', cityState: '', phone: '', footer: '' };
    expect(await printTestReceipt({ mode: 'serial', target: ' COM4 ', business })).toEqual({ success: true, message: 'ok' });
    expect(prints().map((c) => c.args.target)).toEqual(['COM4']);
    expect(printedLines()).toEqual(expect.arrayContaining(['Sin guardar', 'RIF: J-9', 'IMPRESION DE PRUEBA']));
  });
});
