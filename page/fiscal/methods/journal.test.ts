// A sale's document through `emitWithMethod`: the journal on a real, migrated pos.db, the
// till's binding checked against the back-end simulator, and the fiscal printer as a small
// model behind the bridge (its counter and serial are what the journal reads).
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_TERMINAL } from '../../../simulators/backend/testing';
import { useClientFixture } from '../../backend/testing/client-fixture';
import { execute, select } from '../../local-db/db';
import { beginEmissionAttempt, emissionOfSale, markEmissionOrphan, type EmissionRow } from '../../local-db/emission-journal';
import { enqueuePendingTicket } from '../../local-db/sale-queue';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import { bareSale } from '../../model/testing/ticket-payloads';
import { installBridgeStandIn, type BridgeStandIn } from '../../platform/testing/bridge-stand-in';
import { forgetVerifiedSerialForTests } from '../binding';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from '../settings';
import { emitWithMethod, JOURNAL_NOT_SAVED, NO_COUNTER_BEFORE } from './journal';
import { MODEL_SERIAL, ModelPrinter, modelSale, PRINTER_SILENT } from './testing/model-printer';

const SERIAL = MODEL_SERIAL;

useLocalDb();
const fixture = useClientFixture();

let printer: ModelPrinter;
let bridge: BridgeStandIn;

beforeEach(async () => {
  fixture.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  resetFiscalSettingsForTests();
  forgetVerifiedSerialForTests();
  await fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  printer = new ModelPrinter();
  bridge = installBridgeStandIn(printer.answer);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const sale = (clientUuid: string) => modelSale(clientUuid, TEST_TERMINAL);
const prints = () => bridge.calls.filter((c) => c.cmd === 'hka_emit');
const row = (clientUuid: string) => emissionOfSale(clientUuid);
const rowCount = async () => (await select<{ n: number }>('SELECT COUNT(*) AS n FROM pending_emissions'))[0]?.n;

/** Another sale of this till already queued with invoice `numero` of the printer. */
const otherSaleHolds = (numero: string) =>
  enqueuePendingTicket({
    clientUuid: 'otra-venta', cashSessionId: 's1', terminalId: TEST_TERMINAL, branchId: 'b1', customerId: null,
    exchangeRateUsdBs: 36.5,
    payload: bareSale('otra-venta', { cashSessionId: 's1', fiscalDocumentNumber: numero, fiscalMachineSerial: SERIAL }),
  });

const printed = (documentNumber: string) => ({
  emittedDocuments: [expect.objectContaining({ methodKey: 'hka_fiscal', documentType: 'hka_fiscal', documentNumber, status: 'emitted' })],
  primaryDocumentNumber: documentNumber,
  primaryMethodKey: 'hka_fiscal',
  primaryPort: 'COM3',
  failures: [],
});

const failedWith = (message: string, incierto = false) => ({
  emittedDocuments: [],
  primaryDocumentNumber: null,
  primaryMethodKey: null,
  primaryPort: null,
  failures: [{ label: 'Factura fiscal (HKA)', message, methodKey: 'hka_fiscal', ...(incierto ? { incierto: true } : {}) }],
});

describe('the fiscal invoice after a failed print: the counter decides', () => {
  test.each([
    { name: '100 then 101: printed as 101', after: { lastInvoice: 101 }, number: '101', status: 'orphan' },
    { name: '100 then 100: not printed, kept pending', after: { lastInvoice: 100 }, number: null, status: 'pending' },
    { name: '100 then 103, 101 held by another sale: not printed', after: { lastInvoice: 103 }, other: '101', number: null, status: 'pending' },
    { name: '100 then 103, 101 unknown here: printed as 101', after: { lastInvoice: 103 }, number: '101', status: 'orphan' },
  ])('$name', async ({ after, other, number, status }) => {
    if (other) await otherSaleHolds(other);
    printer.next = { kind: 'fails', ...after };
    const outcome = await emitWithMethod('hka_fiscal', sale('v1'));
    expect(outcome).toEqual(number ? printed(number) : failedWith(PRINTER_SILENT));
    const r = (await row('v1')) as EmissionRow;
    expect(r).toMatchObject({ status, document_number: number });
    if (status === 'pending') {
      expect(JSON.parse(r.commands_json)).toEqual(prints()[0]?.args.commands);
      expect(JSON.parse(r.commands_json)).not.toEqual([]);
    }
    expect(prints()).toHaveLength(1);
  });

  test('another printer connected after the failure: unknown, naming both, the row stays in flight', async () => {
    printer.next = { kind: 'fails', lastInvoice: 100, serial: 'Z9Z0000009' };
    expect(await emitWithMethod('hka_fiscal', sale('v1'))).toEqual(failedWith(
      `${PRINTER_SILENT} No se pudo confirmar si el documento se imprimió (La impresora conectada (Z9Z0000009) no es la que emitió (${SERIAL}).); quedó pendiente de verificación.`,
      true,
    ));
    expect(await row('v1')).toMatchObject({ status: 'in_flight', counter_before: 100, machine_serial: SERIAL });
  });
});

describe('nothing prints without a counter, an intent row or the verified printer', () => {
  test('no counter reading: a plain failure, nothing printed, no row', async () => {
    printer.answersStatus = false;
    expect(await emitWithMethod('hka_fiscal', sale('v1'))).toEqual(failedWith(NO_COUNTER_BEFORE));
    expect(prints()).toHaveLength(0);
    expect(await rowCount()).toBe(0);
  });

  test('the intent row cannot be written: nothing printed', async () => {
    await execute(`CREATE TRIGGER sin_espacio BEFORE INSERT ON pending_emissions BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END`);
    expect(await emitWithMethod('hka_fiscal', sale('v1'))).toEqual(failedWith(JOURNAL_NOT_SAVED));
    expect(prints()).toHaveLength(0);
  });

  test('a printer swapped after the first invoice: nothing printed, no row; the next attempt verifies again', async () => {
    expect(await emitWithMethod('hka_fiscal', sale('v1'))).toEqual(printed('101'));
    const verifications = () => bridge.calls.filter((c) => c.cmd === 'hka_report').length;
    expect(verifications()).toBe(1);
    printer.serial = 'Z9Z0000009';
    expect(await emitWithMethod('hka_fiscal', sale('v2'))).toEqual(failedWith(
      `La impresora conectada (Z9Z0000009) no es la verificada en esta caja (${SERIAL}): no se imprimió nada. Vuelva a intentarlo para verificarla.`,
    ));
    expect(prints()).toHaveLength(1);
    expect(await row('v2')).toBeNull();
    printer.serial = SERIAL;
    expect(await emitWithMethod('hka_fiscal', sale('v2'))).toEqual(printed('102'));
    expect(verifications()).toBe(2);
  });
});

describe('an earlier row of the sale is decided before anything prints', () => {
  const inFlight = (counterBefore: number | null) =>
    beginEmissionAttempt({
      clientUuid: 'v1', ticketClientUuid: 'v1', methodKey: 'hka_fiscal', port: 'COM3', counterBefore,
      counterKind: counterBefore === null ? null : 'invoice', machineSerial: SERIAL, salePayload: sale('v1'),
    });

  test.each([
    { name: 'a numbered orphan row is the sale\'s invoice', setup: async () => { await inFlight(100); await markEmissionOrphan('v1', '100'); }, counter: 100, outcome: printed('100'), prints: 0, status: 'orphan' },
    { name: 'in flight, the counter moved by one: recorded with that number', setup: () => inFlight(100), counter: 101, outcome: printed('101'), prints: 0, status: 'orphan' },
    { name: 'in flight, the counter did not move: the attempt goes on', setup: () => inFlight(100), counter: 100, outcome: printed('101'), prints: 1, status: 'orphan' },
    {
      name: 'in flight without a counter: unknown, nothing printed',
      setup: () => inFlight(null),
      counter: 100,
      outcome: failedWith('Un intento anterior de esta venta no terminó. No se pudo confirmar si el documento se imprimió (No se leyó el correlativo antes de emitir.); quedó pendiente de verificación.', true),
      prints: 0,
      status: 'in_flight',
    },
  ])('$name', async ({ setup, counter, outcome, prints: n, status }) => {
    await setup();
    printer.lastInvoice = counter;
    expect(await emitWithMethod('hka_fiscal', sale('v1'))).toEqual(outcome);
    expect(prints()).toHaveLength(n);
    expect(await row('v1')).toMatchObject({ status });
  });
});

describe('the fiscal printer is held from the probe to the verdict', () => {
  test('two sales at once: each one\'s calls run together, the second waits', async () => {
    printer.next = { kind: 'fails', lastInvoice: 101 };
    const [first, second] = await Promise.all([emitWithMethod('hka_fiscal', sale('v1')), emitWithMethod('hka_fiscal', sale('v2'))]);
    expect([first.primaryDocumentNumber, second.primaryDocumentNumber]).toEqual(['101', '102']);
    expect(bridge.calls.map((c) => c.cmd)).toEqual([
      'hka_status', 'hka_report', 'hka_emit', 'hka_status', // first: probe, verification, print, verdict
      'hka_status', 'hka_emit', // second: probe, print
    ]);
    expect(bridge.mostAtOnce).toBe(1);
  });
});

describe('methods without a journal', () => {
  test('no_print: success with no document and no row', async () => {
    expect(await emitWithMethod('no_print', sale('v1'))).toEqual({
      emittedDocuments: [], primaryDocumentNumber: null, primaryMethodKey: null, primaryPort: null, failures: [],
    });
    expect(await rowCount()).toBe(0);
    expect(bridge.calls).toEqual([]);
  });

  test('an unknown key gives the empty outcome', async () => {
    expect(await emitWithMethod('fax', sale('v1'))).toEqual({
      emittedDocuments: [], primaryDocumentNumber: null, primaryMethodKey: null, primaryPort: null, failures: [],
    });
    expect(bridge.calls).toEqual([]);
  });
});
