// Thermal notes on a real, migrated pos.db, the receipt printer behind a bridge stand-in
// that keeps every paper (or refuses it).
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { emissionOfSale, markEmissionDone } from '../local-db/emission-journal';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { guardarSerieDeFacturacion, sembrarFacturasTermicas } from '../local-db/thermal-numbers';
import { setStoreBackend } from '../platform/store';
import { memoryStores } from '../platform/testing/memory-store';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { readable } from '../receipts/testing/paper';
import { resetThermalSettingsForTests, THERMAL_SETTINGS_FILE } from '../receipts/settings';
import { noteSnapshot, printThermalNote, sameNoteLines, type ThermalNoteRequest } from './thermal-note';

useLocalDb();

const TILL = 't1';
let bridge: BridgeStandIn;
let paperOut: boolean;

const useReceiptPrinter = (enabled: boolean) => {
  setStoreBackend(memoryStores({ [THERMAL_SETTINGS_FILE]: { enabled, mode: 'network', target: '127.0.0.1:9100' } }).load);
  resetThermalSettingsForTests();
};

beforeEach(async () => {
  useReceiptPrinter(true);
  paperOut = false;
  bridge = installBridgeStandIn(async (cmd) => {
    if (cmd !== 'raw_print') throw new Error(`comando inesperado ${cmd}`);
    if (paperOut) throw 'La impresora de recibos no tiene papel.';
    return 'ok';
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await guardarSerieDeFacturacion(TILL, 'A1');
  await sembrarFacturasTermicas(TILL, 'nota_credito', 6);
});
afterEach(() => {
  setStoreBackend();
  resetThermalSettingsForTests();
  vi.restoreAllMocks();
});

const note = (clientUuid: string): ThermalNoteRequest => ({
  clientUuid,
  deQue: 'A1-00000012',
  tipo: 'credit',
  customer: { doc: 'V-12345678', name: 'José Pérez' },
  exchangeRateUsdBs: 40,
  facturaAfectada: 'A1-00000012',
  fechaAfectada: '05/03/2024',
  igtfBaseBs: 400,
  igtfBs: 12,
  lines: [{ name: 'Vitamina C 500', unitPrice: 10, quantity: 1, vatRate: 0.16, discount: 0 }],
  motivo: 'Producto vencido',
  origen: 'devolucion',
  terminalId: TILL,
  ticketId: 'sale-1',
});

const papers = () => bridge.calls.filter((c) => c.cmd === 'raw_print').map((c) => readable(c.args.data as number[]).join('\n'));

describe('printThermalNote', () => {
  test('takes the next credit-note number of the series and keeps the snapshot for a COPY', async () => {
    const first = await printThermalNote(note('r-1'));
    expect(first).toMatchObject({ success: true, documentNumber: 'A1-NC-00000007', anotacion: 'r-1', invoiceNumber: null });
    expect(first.notaBs).toMatchObject({ taxableBaseBs: 344.83, vatBs: 55.17 });
    expect(papers()).toHaveLength(1);
    expect(papers()[0]).toContain('A1-NC-00000007');
    expect(await emissionOfSale('r-1')).toMatchObject({ status: 'orphan', document_number: 'A1-NC-00000007', counter_kind: 'credit_note' });

    // The same return again (another UUID, same affected document): a COPY of that number.
    const again = await printThermalNote(note('r-2'));
    expect(again).toMatchObject({
      success: true, documentNumber: 'A1-NC-00000007', anotacion: 'r-1',
      message: 'Ya tenía el comprobante no fiscal de devolución N° A1-NC-00000007: salió su COPIA, sin tomar otro número.',
    });
    expect(papers()[1]).toContain('COPIA');
  });

  test('a failed print gives the number back; the next try takes it', async () => {
    paperOut = true;
    const failed = await printThermalNote(note('r-1'));
    expect(failed).toMatchObject({ success: false, documentNumber: null, message: 'La impresora de recibos no tiene papel.' });
    expect(await emissionOfSale('r-1')).toBeNull();
    paperOut = false;
    expect(await printThermalNote(note('r-2'))).toMatchObject({ success: true, documentNumber: 'A1-NC-00000007' });
  });

  test('a note already registered is never printed again', async () => {
    await printThermalNote(note('r-1'));
    await markEmissionDone('r-1', 'A1-NC-00000007');
    const again = await printThermalNote(note('r-1'));
    expect(again).toMatchObject({
      success: false, message: 'Ya salió el comprobante no fiscal de devolución N° A1-NC-00000007 y quedó registrado en la caja: no se imprime otro.',
    });
    expect(papers()).toHaveLength(1);
  });

  test.each([
    { why: 'the receipt printer off', till: TILL, off: true, message: 'Esta nota es de un comprobante no fiscal de la ticketera, y esta caja no tiene la ticketera activa.' },
    { why: 'no series yet', till: 'sin-serie', off: false, message: 'La caja todavía no tiene la serie de sus comprobantes: se baja al sincronizar con conexión.' },
  ])('nothing prints with $why', async ({ till, off, message }) => {
    if (off) useReceiptPrinter(false);
    expect(await printThermalNote({ ...note('r-1'), terminalId: till })).toMatchObject({ success: false, message });
    expect(papers()).toHaveLength(0);
  });
});

describe('noteSnapshot and sameNoteLines', () => {
  test('a snapshot without lines or note part gives nothing', () => {
    expect(noteSnapshot({ lines: [], nota: {} }, 'A1-NC-00000001')).toBeNull();
    expect(noteSnapshot({ lines: [{ name: 'X', unitPrice: 1, quantity: 1, vatRate: 0 }] }, 'A1-NC-00000001')).toBeNull();
    expect(noteSnapshot({ lines: [{ name: 'X', unitPrice: 1, quantity: 1, vatRate: 0 }], nota: {}, exchangeRateUsdBs: 40, emitidaEl: 'T' }, null)).toBeNull();
    expect(noteSnapshot({ lines: [{ name: 'X', unitPrice: 1, quantity: 1, vatRate: 0 }], nota: {}, exchangeRateUsdBs: 40, emitidaEl: 'T' }, 'N1'))
      .toMatchObject({ documentNumber: 'N1', emittedAt: 'T', notaBs: { exemptBs: 40 } });
  });

  test('the discount tells two lines apart', () => {
    const line = { name: 'Vitamina C', unitPrice: 10, quantity: 1, discount: 0.1 };
    expect(sameNoteLines([line], [{ ...line, name: ' vitamina c ' }])).toBe(true);
    expect(sameNoteLines([line], [{ ...line, discount: 0 }])).toBe(false);
    expect(sameNoteLines(null, [line])).toBe(true);
  });
});
