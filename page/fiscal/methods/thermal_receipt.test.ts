// The non-fiscal receipt through `emitWithMethod`: the till's series and counter on a real,
// migrated pos.db, the receipt printer behind a bridge stand-in that keeps every paper.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { emissionOfSale } from '../../local-db/emission-journal';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import { guardarSerieDeFacturacion, sembrarFacturasTermicas } from '../../local-db/thermal-numbers';
import { setStoreBackend } from '../../platform/store';
import { memoryStores } from '../../platform/testing/memory-store';
import { installBridgeStandIn, type BridgeStandIn } from '../../platform/testing/bridge-stand-in';
import { readable } from '../../receipts/testing/paper';
import { resetThermalSettingsForTests, THERMAL_SETTINGS_FILE } from '../../receipts/settings';
import { emitWithMethod } from './journal';
import thermalReceipt from './thermal_receipt.method';
import type { EmissionRequest } from './types';

useLocalDb();

const TILL = 't1';
let bridge: BridgeStandIn;
let paperOut: boolean;
/** The journal row of each paper's sale, read when the paper reached the printer. */
let rowsAtPrint: unknown[];

beforeEach(async () => {
  setStoreBackend(memoryStores({ [THERMAL_SETTINGS_FILE]: { enabled: true, mode: 'network', target: '127.0.0.1:9100' } }).load);
  resetThermalSettingsForTests();
  paperOut = false;
  rowsAtPrint = [];
  bridge = installBridgeStandIn(async (cmd) => {
    if (cmd !== 'raw_print') throw new Error(`comando inesperado ${cmd}`);
    rowsAtPrint.push(await emissionOfSale(current));
    if (paperOut) throw 'La impresora de recibos no tiene papel.'; // the host's refusal
    return 'ok';
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await guardarSerieDeFacturacion(TILL, 'A1');
  await sembrarFacturasTermicas(TILL, 'factura', 6);
});
afterEach(() => {
  setStoreBackend();
  resetThermalSettingsForTests();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

let current = '';
const sale = (clientUuid: string): EmissionRequest => {
  current = clientUuid;
  return {
    clientUuid,
    lines: [{ name: 'Vitamina C 500', unitPrice: 10, quantity: 1, vatRate: 0.16 }],
    exchangeRateUsdBs: 36.5,
    customer: { doc: 'V-12345678', name: 'José Pérez' },
    terminalId: TILL,
    payments: [{ method: 'EFECTIVO_BS', amountBs: 365 }],
  };
};

const papers = () => bridge.calls.filter((c) => c.cmd === 'raw_print').map((c) => readable(c.args.data as number[]));
const emitted = (documentNumber: string) => [expect.objectContaining({ methodKey: 'thermal_receipt', documentType: 'factura_termica', documentNumber })];

describe('the non-fiscal receipt', () => {
  test('the number is reserved with the snapshot before the paper prints, then kept as printed', async () => {
    const outcome = await emitWithMethod('thermal_receipt', sale('v1'));
    expect(outcome).toMatchObject({ emittedDocuments: emitted('A1-00000007'), primaryDocumentNumber: 'A1-00000007', primaryPort: '127.0.0.1:9100', failures: [] });
    expect(rowsAtPrint).toEqual([expect.objectContaining({ status: 'in_flight', document_number: 'A1-00000007', numero_reservado: 7 })]);
    expect(await emissionOfSale('v1')).toMatchObject({ status: 'orphan', document_number: 'A1-00000007' });
    expect(papers()[0]).not.toContain('COPIA');
  });

  test('a second emit for the sale prints its COPY and takes no other number', async () => {
    await emitWithMethod('thermal_receipt', sale('v1'));
    const again = await emitWithMethod('thermal_receipt', sale('v1'));
    expect(again).toMatchObject({ emittedDocuments: emitted('A1-00000007'), failures: [] });
    expect(await thermalReceipt.emit(sale('v1'))).toMatchObject({
      success: true,
      documentNumber: 'A1-00000007',
      message: 'La venta ya tenía el comprobante no fiscal N° A1-00000007: salió su COPIA, sin tomar otro número.',
    });
    expect(papers().map((p) => p.includes('COPIA'))).toEqual([false, true, true]);
    expect((await emitWithMethod('thermal_receipt', sale('v2'))).primaryDocumentNumber).toBe('A1-00000008');
  });

  test('a failed first print gives its number back to the next sale', async () => {
    paperOut = true;
    expect(await emitWithMethod('thermal_receipt', sale('v1'))).toMatchObject({
      emittedDocuments: [],
      failures: [{ label: 'Comprobante no fiscal (ticketera)', message: 'La impresora de recibos no tiene papel.', methodKey: 'thermal_receipt' }],
    });
    expect(await emissionOfSale('v1')).toBeNull();
    paperOut = false;
    expect((await emitWithMethod('thermal_receipt', sale('v2'))).primaryDocumentNumber).toBe('A1-00000007');
  });

  test('reimprimirCopia prints the snapshot with its number; a number of no series is refused', async () => {
    const snapshot = { ...sale('v1'), emitidaEl: '2026-12-16T15:04:00.000Z' };
    expect(await thermalReceipt.reimprimirCopia?.(snapshot, 'A1-00000005')).toMatchObject({ success: true, documentNumber: 'A1-00000005' });
    expect(papers()[0]).toContain('COPIA');
    expect(papers()[0]?.some((line) => line.includes('A1-00000005'))).toBe(true);
    expect(await thermalReceipt.reimprimirCopia?.(snapshot, '00000005')).toMatchObject({
      success: false,
      message: 'No quedó la foto del documento N° 00000005 para reimprimirlo.',
    });
    expect(papers()).toHaveLength(1);
  });
});
