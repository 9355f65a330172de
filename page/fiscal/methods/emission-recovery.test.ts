// Documents left half-way, decided and resolved on a real, migrated pos.db: the fiscal
// printer as a small model behind the bridge, the receipt printer keeping every paper,
// and the back-end simulator binding the printer to the till.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_TERMINAL } from '../../../simulators/backend/testing';
import { useClientFixture } from '../../backend/testing/client-fixture';
import { execute } from '../../local-db/db';
import {
  beginEmissionAttempt, discardEmissionAttempt, emissionOfSale, markEmissionDone, markEmissionOrphan, type EmissionRow,
} from '../../local-db/emission-journal';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import { anotarFacturaTermica, anotarOriginalConPin, guardarSerieDeFacturacion, sembrarFacturasTermicas } from '../../local-db/thermal-numbers';
import { installBridgeStandIn, type BridgeStandIn } from '../../platform/testing/bridge-stand-in';
import { readable } from '../../receipts/testing/paper';
import { resetThermalSettingsForTests, THERMAL_SETTINGS_FILE } from '../../receipts/settings';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from '../settings';
import {
  findRecoverableEmission, hasEmissionsToRecover, listEmissionsToRecover, recoverEmission, toRecoveryItem, type RecoveryItem,
} from './emission-recovery';
import { emitWithMethod } from './journal';
import { checkPrintedNumber, mayPrintOriginal, recordSupervisorVerdict, resolveUnconfirmedDocument } from './recovery-resolutions';
import { findDocumentMethod } from './registry';
import { MODEL_SERIAL, ModelPrinter, modelSale } from './testing/model-printer';

useLocalDb();
const fixture = useClientFixture();

const TILL = TEST_TERMINAL;
const SUPERVISOR = { autorizadoPor: 'u-sup', cajeroId: 'u-1' };
let printer: ModelPrinter;
let bridge: BridgeStandIn;
let paperOut: boolean;

beforeEach(async () => {
  // The back end binds the model printer to the till: a new attempt verifies it before printing.
  fixture.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  fixture.stores.saved.set(THERMAL_SETTINGS_FILE, { enabled: true, mode: 'network', target: '127.0.0.1:9100' });
  await fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: MODEL_SERIAL } });
  resetFiscalSettingsForTests();
  resetThermalSettingsForTests();
  printer = new ModelPrinter();
  paperOut = false;
  bridge = installBridgeStandIn((cmd) => {
    if (cmd === 'raw_print') {
      if (paperOut) throw 'La impresora de recibos no tiene papel.'; // the host's refusal
      return 'ok';
    }
    return printer.answer(cmd);
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await guardarSerieDeFacturacion(TILL, 'A1');
  await sembrarFacturasTermicas(TILL, 'factura', 6);
});
afterEach(() => {
  resetFiscalSettingsForTests();
  resetThermalSettingsForTests();
  vi.restoreAllMocks();
});

const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).length;
const papers = () => bridge.calls.filter((c) => c.cmd === 'raw_print').map((c) => readable(c.args.data as number[]).join('\n'));

/** A fiscal invoice attempt left in flight, its counter read before printing. */
const fiscalAttempt = (clientUuid: string, counterBefore: number, machineSerial = MODEL_SERIAL) => beginEmissionAttempt({
  clientUuid, ticketClientUuid: clientUuid, methodKey: 'hka_fiscal', port: 'COM3', counterBefore, counterKind: 'invoice', machineSerial,
  salePayload: modelSale(clientUuid, TILL),
});

/** A fiscal credit note attempt left in flight, the credit-note counter read before printing. */
const noteAttempt = (clientUuid: string, counterBefore: number) => beginEmissionAttempt({
  clientUuid, ticketClientUuid: clientUuid, methodKey: 'hka_fiscal', port: 'COM3', counterBefore, counterKind: 'credit_note', machineSerial: MODEL_SERIAL,
  salePayload: { devolucion: { referenceTicketId: 'sale-1' } },
});

/** A receipt of the till's series reserved for the sale, its paper never confirmed. */
const reservedReceipt = async (clientUuid: string) =>
  (await anotarFacturaTermica({ clientUuid, terminalId: TILL, venta: { ...modelSale(clientUuid, TILL) } }))?.documento ?? null;

const rowOf = async (clientUuid: string) => (await emissionOfSale(clientUuid)) as EmissionRow;

describe('each row decided', () => {
  test.each([
    {
      name: 'an orphan row is printed without asking the printer',
      arrange: async () => { await fiscalAttempt('v1', 100); await markEmissionOrphan('v1', '101'); },
      verdict: 'printed', documentNumber: '101', reason: null, row: 'orphan', asked: 0,
    },
    {
      name: 'a receipt reservation without a number leaves silently',
      arrange: () => beginEmissionAttempt({
        clientUuid: 'v1', ticketClientUuid: 'v1', methodKey: 'thermal_receipt', port: null, counterBefore: null, counterKind: null, machineSerial: null, salePayload: {},
      }),
      verdict: 'not_printed', documentNumber: null, reason: null, row: null, asked: 0,
    },
    {
      name: 'counter 100 and the printer at 101: printed as 101',
      arrange: async () => { await fiscalAttempt('v1', 100); printer.lastInvoice = 101; },
      verdict: 'printed', documentNumber: '101', reason: null, row: 'orphan', asked: 1,
    },
    {
      name: 'counter 100 and the printer at 100: not printed, the row leaves',
      arrange: () => fiscalAttempt('v1', 100),
      verdict: 'not_printed', documentNumber: null, reason: null, row: null, asked: 1,
    },
    {
      name: 'a credit note at 7 and the printer at 8: printed as 8, whatever the invoice counter says',
      arrange: async () => { await noteAttempt('v1', 7); printer.lastInvoice = 140; printer.lastCreditNote = 8; },
      verdict: 'printed', documentNumber: '8', reason: null, row: 'orphan', asked: 1,
    },
    {
      name: 'a credit note at 7 and the printer still at 7: not printed, though invoices came out',
      arrange: async () => { await noteAttempt('v1', 7); printer.lastInvoice = 101; },
      verdict: 'not_printed', documentNumber: null, reason: null, row: null, asked: 1,
    },
    {
      name: 'another printer connected: unknown, naming both',
      arrange: async () => { await fiscalAttempt('v1', 100, 'Z1A0000099'); printer.lastInvoice = 101; },
      verdict: 'unknown', documentNumber: null, reason: `La impresora conectada (${MODEL_SERIAL}) no es la que emitió (Z1A0000099).`, row: 'in_flight', asked: 1,
    },
    {
      name: 'a method this till no longer has: unknown',
      arrange: () => beginEmissionAttempt({
        clientUuid: 'v1', ticketClientUuid: 'v1', methodKey: 'x', port: null, counterBefore: 100, counterKind: 'invoice', machineSerial: null, salePayload: {},
      }),
      verdict: 'unknown', documentNumber: null, reason: 'El método "x" ya no está disponible en este equipo.', row: 'in_flight', asked: 0,
    },
  ])('$name', async ({ arrange, verdict, documentNumber, reason, row, asked }) => {
    await arrange();
    const item = await recoverEmission(await rowOf('v1'));
    expect(item).toMatchObject({ verdict, documentNumber, reason });
    expect((await emissionOfSale('v1'))?.status ?? null).toBe(row);
    expect(calls('hka_status')).toBe(asked);
    expect(calls('hka_emit') + calls('raw_print')).toBe(0);
    expect(await listEmissionsToRecover()).toHaveLength(row === null ? 0 : 1);
  });

  test('the list is oldest first and leaves out what needs nothing more', async () => {
    await fiscalAttempt('v1', 100);
    printer.lastInvoice = 101;
    await fiscalAttempt('v2', 90, 'Z1A0000099');
    await reservedReceipt('v3');
    await fiscalAttempt('v4', 101); // the printer still at 101: not printed
    const items = await listEmissionsToRecover();
    expect(items.map((i) => [i.clientUuid, i.verdict, i.documentNumber])).toEqual([
      ['v1', 'printed', '101'], ['v2', 'unknown', null], ['v3', 'unconfirmed', 'A1-00000007'],
    ]);
    expect(items[2]).toMatchObject({ methodLabel: 'Comprobante no fiscal (ticketera)', provisionalNumber: '00000123', nota: null, original: null });
  });
});

describe('the top bar asks at sign-in, from the journal alone', () => {
  test.each([
    { name: 'nothing in the journal', arrange: async () => {}, waits: false },
    { name: 'a receipt reservation without a number', arrange: async () => { await beginEmissionAttempt({ clientUuid: 'v1', ticketClientUuid: 'v1', methodKey: 'thermal_receipt', port: null, counterBefore: null, counterKind: null, machineSerial: null, salePayload: {} }); }, waits: false },
    { name: 'an invoice in flight', arrange: async () => { await fiscalAttempt('v1', 100); }, waits: true },
    { name: 'a printed document not registered', arrange: async () => { await fiscalAttempt('v1', 100); await markEmissionOrphan('v1', '101'); }, waits: true },
    { name: 'a registered document', arrange: async () => { await fiscalAttempt('v1', 100); await markEmissionDone('v1', '101'); }, waits: false },
  ])('$name', async ({ arrange, waits }) => {
    await arrange();
    expect(await hasEmissionsToRecover()).toBe(waits);
    expect(bridge.calls.filter((c) => c.cmd.startsWith('hka_'))).toEqual([]);
  });
});

describe('a receipt nobody saw come out', () => {
  /** Receipts A1-00000007 to A1-00000010 reserved for v7 to v10, none confirmed. */
  async function fourReceipts(): Promise<Map<string, RecoveryItem>> {
    for (const n of [7, 8, 9, 10]) await reservedReceipt(`v${n}`);
    return new Map((await listEmissionsToRecover()).map((i) => [i.documentNumber ?? '', i]));
  }
  const item = (items: Map<string, RecoveryItem>, n: number) => items.get(`A1-${String(n).padStart(8, '0')}`) as RecoveryItem;

  test('"salio" confirms it without printing', async () => {
    const items = await fourReceipts();
    expect(await resolveUnconfirmedDocument(item(items, 10), 'salio')).toEqual({ ok: true, message: 'El comprobante no fiscal N° A1-00000010 quedó confirmado.' });
    expect(papers()).toEqual([]);
    expect(await rowOf('v10')).toMatchObject({ status: 'orphan', document_number: 'A1-00000010' });
  });

  test('"copia" prints a COPY with the same number', async () => {
    const items = await fourReceipts();
    expect(await resolveUnconfirmedDocument(item(items, 9), 'copia')).toEqual({
      ok: true, message: 'Salió la COPIA del comprobante no fiscal N° A1-00000009, con el mismo número.',
    });
    expect(papers()).toHaveLength(1);
    expect(papers()[0]).toContain('COPIA');
    expect(papers()[0]).toContain('A1-00000009');
    expect((await rowOf('v9')).status).toBe('orphan');
  });

  test('"original" takes a supervisor, prints once, and a second request is refused', async () => {
    const items = await fourReceipts();
    const seven = item(items, 7);
    expect(mayPrintOriginal(seven)).toBe(true);
    expect(await resolveUnconfirmedDocument(seven, 'original', findDocumentMethod, null)).toEqual({
      ok: false, message: 'El original del comprobante no fiscal N° A1-00000007 lo autoriza un supervisor con su PIN.',
    });
    expect(papers()).toEqual([]);

    const first = await resolveUnconfirmedDocument(seven, 'original', findDocumentMethod, SUPERVISOR);
    expect(first).toMatchObject({
      ok: true, message: 'Salió el ORIGINAL del comprobante no fiscal N° A1-00000007, con el mismo número y la misma hora.',
      original: { como: 'original', autorizadoPor: 'u-sup', cajeroId: 'u-1' },
    });
    expect(papers()).toHaveLength(1);
    expect(papers()[0]).not.toContain('COPIA');
    // The sale handed to the sales screen carries the authorisation it printed under.
    expect(toRecoveryItem({ ...seven, original: first.original ?? null })).toMatchObject({ fiscalNumber: 'A1-00000007', original: first.original });

    expect(await resolveUnconfirmedDocument(seven, 'original', findDocumentMethod, SUPERVISOR)).toEqual({
      ok: false,
      message: 'El comprobante no fiscal N° A1-00000007 ya no está sin confirmar (ya se imprimió o ya se pidió su original): sólo queda reimprimirlo como COPIA.',
    });
    expect(papers()).toHaveLength(1);
  });

  test('an original that fails to print withdraws its authorisation and may be asked again', async () => {
    const items = await fourReceipts();
    paperOut = true;
    expect(await resolveUnconfirmedDocument(item(items, 8), 'original', findDocumentMethod, SUPERVISOR)).toEqual({
      ok: false, message: 'No salió el original del comprobante no fiscal N° A1-00000008: La impresora de recibos no tiene papel.',
    });
    expect(JSON.parse((await rowOf('v8')).sale_payload_json ?? '{}')).not.toHaveProperty('reimpresion');
    paperOut = false;
    const again = (await listEmissionsToRecover()).find((i) => i.clientUuid === 'v8') as RecoveryItem;
    expect(mayPrintOriginal(again)).toBe(true);
    expect(await resolveUnconfirmedDocument(again, 'original', findDocumentMethod, SUPERVISOR)).toMatchObject({ ok: true });
    expect(papers()).toHaveLength(2); // the refused attempt's paper never printed, then the original
  });

  test('an original asked before the till was cut is listed as such: only a COPY is offered', async () => {
    await fourReceipts();
    // The authorisation is recorded before printing; a cut between the two leaves it in the snapshot.
    expect(await anotarOriginalConPin('v7', { como: 'original', autorizadoPor: 'u-sup', autorizadoEl: '2026-12-17T10:00:00.000Z', cajeroId: 'u-1' })).toBe(true);
    const listed = (await listEmissionsToRecover()).find((i) => i.clientUuid === 'v7') as RecoveryItem;
    expect(listed.original).toMatchObject({ autorizadoPor: 'u-sup' });
    expect(mayPrintOriginal(listed)).toBe(false);
  });
});

describe('a fiscal row the printer can no longer tell, settled by a supervisor', () => {
  /** v1 attempted on the replaced printer, its counter at 500 before; v2 already holds 501 on this machine's journal. */
  async function replacedPrinter(): Promise<RecoveryItem> {
    await fiscalAttempt('v1', 500, 'Z1A0000099');
    const [item] = await listEmissionsToRecover();
    expect(item).toMatchObject({ verdict: 'unknown', reason: `La impresora conectada (${MODEL_SERIAL}) no es la que emitió (Z1A0000099).` });
    return item as RecoveryItem;
  }

  test.each([
    { typed: '50l', answer: { reason: 'Escriba el número que se lee en el papel o en el Reporte X, sólo con dígitos.' } },
    { typed: '', answer: { reason: 'Escriba el número que se lee en el papel o en el Reporte X, sólo con dígitos.' } },
    { typed: '500', answer: { reason: 'Antes de este intento la impresora ya iba por el N° 500: el de este documento tiene que ser mayor. Revise el número.' } },
    { typed: '502', answer: { reason: 'El N° 502 ya es de otra venta de esta caja: revise el número.' } },
    { typed: ' 0501 ', answer: { numero: '501' } },
  ])('the number "$typed"', async ({ typed, answer }) => {
    const item = await replacedPrinter();
    await fiscalAttempt('v2', 501, 'Z1A0000099');
    await markEmissionOrphan('v2', '502');
    expect(await checkPrintedNumber(item, typed)).toEqual(answer);
  });

  test('a note\'s number is not an invoice\'s: credit note N° 503 of this printer leaves invoice N° 503 free', async () => {
    const item = await replacedPrinter();
    await beginEmissionAttempt({
      clientUuid: 'nc1', ticketClientUuid: 'nc1', methodKey: 'hka_fiscal', port: 'COM3', counterBefore: 502, counterKind: 'credit_note',
      machineSerial: 'Z1A0000099', salePayload: { devolucion: { referenceTicketId: 'sale-1' } },
    });
    await markEmissionOrphan('nc1', '503');
    expect(await checkPrintedNumber(item, '503')).toEqual({ numero: '503' });
    await fiscalAttempt('v3', 502, 'Z1A0000099');
    await markEmissionOrphan('v3', '503');
    expect(await checkPrintedNumber(item, '503')).toEqual({ reason: 'El N° 503 ya es de otra venta de esta caja: revise el número.' });
  });

  test('"Salió con el N° 501": the row is printed with that number, the verdict in its snapshot, nothing printed', async () => {
    const item = await replacedPrinter();
    expect(await recordSupervisorVerdict(item, { salio: true, numero: '501' }, SUPERVISOR)).toMatchObject({ ok: true });
    const row = await rowOf('v1');
    expect(row).toMatchObject({ status: 'orphan', document_number: '501' });
    expect(JSON.parse(row.sale_payload_json ?? '{}').veredictoDelSupervisor).toEqual({
      salio: true, numero: '501', autorizadoPor: 'u-sup', cajeroId: 'u-1', anotadoEl: expect.stringMatching(/^\d{4}-\d\d-\d\dT/),
    });
    const [printed] = await listEmissionsToRecover();
    expect(printed).toMatchObject({ verdict: 'printed', documentNumber: '501' });
    expect(toRecoveryItem(printed as RecoveryItem)).toMatchObject({ fiscalNumber: '501', provisionalNumber: '00000123', lineas: [{ name: 'Vitamina C 500', quantity: 1, unitPrice: 10 }] });
    expect(calls('hka_emit')).toBe(0);
    // Asked twice (a second screen, say), the verdict is not written again.
    expect(await recordSupervisorVerdict(item, { salio: false }, SUPERVISOR)).toMatchObject({ ok: false });
  });

  test('"No salió": the row is set aside with the verdict, and the sale may print again', async () => {
    const item = await replacedPrinter();
    expect(await recordSupervisorVerdict(item, { salio: false }, SUPERVISOR)).toMatchObject({ ok: true });
    const row = await rowOf('v1');
    expect(row).toMatchObject({ status: 'descartada', document_number: null });
    expect(JSON.parse(row.sale_payload_json ?? '{}').veredictoDelSupervisor).toMatchObject({ salio: false, numero: null, autorizadoPor: 'u-sup' });
    expect(await listEmissionsToRecover()).toEqual([]);
    expect(await hasEmissionsToRecover()).toBe(false);

    const outcome = await emitWithMethod('hka_fiscal', modelSale('v1', TILL));
    expect(outcome).toMatchObject({ primaryDocumentNumber: '101', failures: [] });
    expect(await rowOf('v1')).toMatchObject({ status: 'orphan', document_number: '101' });
  });

  test('a sale whose attempt the office saw and was found not printed prints again', async () => {
    await fiscalAttempt('v1', 100);
    await execute("UPDATE pending_emissions SET subida_rev = updated_at WHERE client_uuid = 'v1'");
    await discardEmissionAttempt('v1');
    expect((await rowOf('v1')).status).toBe('descartada');
    expect(await emitWithMethod('hka_fiscal', modelSale('v1', TILL))).toMatchObject({ primaryDocumentNumber: '101', failures: [] });
  });
});

describe('checkout reuses a receipt only for a cart with its lines', () => {
  const cart = [{ name: 'Vitamina C 500', quantity: 1, unitPrice: 10 }];
  const row = (clientUuid: string, snapshot: string | null): EmissionRow => ({
    client_uuid: clientUuid, ticket_client_uuid: clientUuid, method_key: 'thermal_receipt', port: null, commands_json: '[]', status: 'in_flight',
    attempts: 0, last_error: null, document_number: 'A1-00000007', created_at: '2026-12-17 10:00:00.000', updated_at: '2026-12-17 10:00:00.000',
    counter_before: null, counter_kind: 'invoice', machine_serial: 'A1', sale_payload_json: snapshot, subida_rev: null, numero_reservado: 7,
  });

  test.each([
    { name: 'a snapshot without lines', snapshot: '{"documentNumber":"1"}', matches: false },
    { name: 'a snapshot with an empty list', snapshot: '{"lines":[]}', matches: false },
    { name: 'no snapshot', snapshot: null, matches: false },
    { name: 'an unreadable snapshot', snapshot: '{"lines":', matches: false },
    { name: 'other lines', snapshot: JSON.stringify({ lines: [{ name: 'Vitamina C 500', quantity: 2, unitPrice: 10 }] }), matches: false },
    { name: 'the same lines, spelt in another case', snapshot: JSON.stringify({ lines: [{ name: ' vitamina c 500', quantity: 1, unitPrice: 10 }] }), matches: true },
  ])('$name', ({ snapshot, matches }) => {
    expect(findRecoverableEmission([row('r1', snapshot)], cart) !== null).toBe(matches);
  });
});
