// Notes of the office's queue printed at this till: a real, migrated pos.db, the back-end
// simulator holding the queue, the fiscal printer as a model and the receipt printer as a
// stand-in behind one bridge.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { emissionOfSale } from '../local-db/emission-journal';
import { countReturnsWithoutNote } from '../local-db/fiscal-journal';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { guardarSerieDeFacturacion, marcarContadoresTermicosSembrados } from '../local-db/thermal-numbers';
import { bareSale } from '../model/testing/ticket-payloads';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { THERMAL_SETTINGS_FILE, resetThermalSettingsForTests } from '../receipts/settings';
import { forgetVerifiedSerialForTests } from './binding';
import { fetchPendingNotes, type PendingNote } from './fiscal-notes-api';
import { MODEL_SERIAL, ModelPrinter } from './methods/testing/model-printer';
import { registerPrintedThermalNote } from './note-registration';
import { printPendingNote, printPendingThermalNote, type PrintContext } from './pending-note-print';
import { noteFromPending } from './pending-notes';
import { loadPendingNotesView } from './pending-fiscal-notes-dialog';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from './settings';

useLocalDb();
const fixture = useClientFixture();

let printer: ModelPrinter;
let bridge: BridgeStandIn;
let paperOut: boolean;

beforeEach(async () => {
  fixture.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  fixture.stores.saved.set(THERMAL_SETTINGS_FILE, { enabled: true, mode: 'network', target: '127.0.0.1:9100' });
  resetFiscalSettingsForTests();
  resetThermalSettingsForTests();
  forgetVerifiedSerialForTests();
  await fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: MODEL_SERIAL } });
  printer = new ModelPrinter();
  paperOut = false;
  bridge = installBridgeStandIn((cmd, args) => {
    if (cmd !== 'raw_print') return printer.answer(cmd, args);
    if (paperOut) throw 'La impresora de recibos no tiene papel.';
    return 'ok';
  });
  await guardarSerieDeFacturacion(TEST_TERMINAL, '007');
  await marcarContadoresTermicosSembrados(TEST_TERMINAL);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const CTX: PrintContext = { port: 'COM3', pairedSerial: MODEL_SERIAL, terminalId: TEST_TERMINAL, terminalCode: 'CAJA-01' };

/** A note the office queued for this branch, as the till reads it back. */
async function queued(extra: Record<string, unknown>): Promise<PendingNote> {
  await fixture.sim.control('POST', '/fiscal-notes', {
    type: 'credit', affectedInvoiceNumber: '00000123', affectedInvoiceDate: '2024-03-05', affectedMachineSerial: MODEL_SERIAL,
    customerRif: 'V-12345678', customerName: 'José Pérez', exchangeRate: 36.5, reason: 'Devolución de mercancía',
    lines: [{ name: 'Vitamina C 500', unitPriceUsd: 11.6, discount: 0, quantity: 1, vatRate: 0.16 }],
    fxPaidUsd: 0, bsPaidUsd: 11.6, igtfBs: 0, igtfBaseBs: 0, totalUsd: 11.6, branchId: TEST_BRANCH, ...extra,
  });
  const notes = await fetchPendingNotes(TEST_BRANCH);
  const note = notes.find((n) => n.id === extra.id);
  if (!note) throw new Error('la nota no llegó a la lista');
  return note;
}

const fiscalPrints = () => bridge.calls.filter((c) => c.cmd === 'hka_emit');
const papers = () => bridge.calls.filter((c) => c.cmd === 'raw_print');
const stillListed = async (id: string) => (await fetchPendingNotes(TEST_BRANCH)).some((n) => n.id === id);
const markRow = async (id: string) =>
  (await select<{ kind: string; sync_status: string }>('SELECT kind, sync_status FROM pending_note_registrations WHERE client_uuid = ?', [`mark-emitted:${id}`]))[0];

describe('a fiscal note of the queue', () => {
  test('"2024-03-05" prints as "iD*05/03/2024"; registered, it leaves the list and its row is done', async () => {
    const note = await queued({ id: 'n-1' });
    expect(await printPendingNote(note, CTX)).toEqual({ leaves: true, tone: 'success', message: 'Nota de crédito N° 8 emitida' });
    expect(fiscalPrints()[0]?.args.commands).toContain('iD*05/03/2024');
    expect(await stillListed('n-1')).toBe(false);
    expect(await markRow('n-1')).toEqual({ kind: 'mark_emitted', sync_status: 'synced' });
    expect(await emissionOfSale('nota:n-1')).toMatchObject({ status: 'done', document_number: '8', counter_kind: 'credit_note', counter_before: 7 });
  });

  test('the emit POST refused: queued as "mark_emitted", the warning says so, and the note leaves the list', async () => {
    const note = await queued({ id: 'n-2' });
    await fixture.sim.arm({ route: 'POST /v1/fiscal-notes/:id/emit', status: 409, body: { message: 'Nota anulada en la oficina' } });
    const outcome = await printPendingNote(note, CTX);
    expect(outcome).toMatchObject({ leaves: true, tone: 'warning' });
    expect(outcome.message).toBe('Nota impresa (N° 8) pero no se registró en el servidor: La nota N° 8 ya se imprimió, pero el servidor no la aceptó: Nota anulada en la oficina. Quedó en «Pendientes», a la vista, para resolverla. No la vuelva a imprimir.');
    expect(await markRow('n-2')).toEqual({ kind: 'mark_emitted', sync_status: 'pending' });
  });

  test('one already registered here leaves the list without printing', async () => {
    const note = await queued({ id: 'n-3' });
    await fixture.sim.arm({ route: 'POST /v1/fiscal-notes/:id/emit', drop: true });
    await printPendingNote(note, CTX);
    expect(await printPendingNote(note, CTX)).toMatchObject({
      leaves: true, message: 'Esta nota ya salió con el N° 8 y quedó registrada en la caja: se sube sola con conexión.',
    });
    expect(fiscalPrints()).toHaveLength(1);
  });

  test('another machine\'s note is refused before the printer is asked', async () => {
    const note = await queued({ id: 'n-4', affectedMachineSerial: 'z9z0000009 ' });
    expect(await printPendingNote(note, CTX)).toEqual({
      leaves: false, tone: 'error', message: 'Esta nota es de la máquina Z9Z0000009. Debe imprimirse en esa misma máquina fiscal.',
    });
    expect(bridge.calls).toEqual([]);
  });

  test('an unbound printer prints nothing', async () => {
    await fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: 'Z9Z0000009' } });
    const result = await noteFromPending('COM3', await queued({ id: 'n-5' }));
    expect(result.success).toBe(false);
    expect(result.message).toMatch(/^Impresora fiscal no vinculada: La impresora conectada \(serial Z1A0000001\) no es la vinculada/);
    expect(fiscalPrints()).toHaveLength(0);
  });

  test('a print left unknown is settled by the credit-note counter at the next "Imprimir", never printed again', async () => {
    const note = await queued({ id: 'n-6' });
    printer.next = { kind: 'fails', lastInvoice: printer.lastInvoice, lastCreditNote: 8 };
    const model = printer.answer;
    bridge.answer((cmd, args) => {
      const answer = model(cmd, args);
      if (cmd === 'hka_emit') printer.answersStatus = false;
      return answer;
    });
    const first = await printPendingNote(note, CTX);
    expect(first).toMatchObject({ leaves: false, tone: 'error' });
    expect(first.message).toContain('No se sabe si la nota salió');
    expect(await emissionOfSale('nota:n-6')).toMatchObject({ status: 'in_flight', counter_before: 7 });

    printer.answersStatus = true;
    expect(await printPendingNote(note, CTX)).toMatchObject({ leaves: true, tone: 'success', message: 'Nota de crédito N° 8 emitida' });
    expect(fiscalPrints()).toHaveLength(1);
    expect(await stillListed('n-6')).toBe(false);
  });
});

describe('a thermal note of the queue', () => {
  const thermal = (id: string) => queued({ id, affectedInvoiceNumber: '007-00000012', affectedMachineSerial: null });
  const till = { terminalId: TEST_TERMINAL, terminalCode: 'CAJA-01' };

  test('printed twice: the second is a COPY with the same number', async () => {
    const note = await thermal('t-1');
    expect(await printPendingThermalNote(note, till)).toMatchObject({ success: true, documentNumber: '007-NC-00000001' });
    expect(await printPendingThermalNote(note, till)).toMatchObject({
      success: true, documentNumber: '007-NC-00000001',
      message: 'Ya tenía el comprobante no fiscal de devolución N° 007-NC-00000001: salió su COPIA, sin tomar otro número.',
    });
    expect(papers()).toHaveLength(2);
  });

  test('a failed print gives its number back', async () => {
    const note = await thermal('t-2');
    paperOut = true;
    expect(await printPendingThermalNote(note, till)).toMatchObject({ success: false, message: 'La impresora de recibos no tiene papel.' });
    paperOut = false;
    expect(await printPendingNote(note, CTX)).toEqual({
      leaves: true, tone: 'success', message: 'Comprobante no fiscal de devolución N° 007-NC-00000001 emitido por la ticketera',
    });
    expect(await markRow('t-2')).toEqual({ kind: 'mark_emitted', sync_status: 'synced' });
    expect(await emissionOfSale('nota:t-2')).toMatchObject({ status: 'done' });
  });

  test('printed but not yet told: registered from its snapshot without printing another', async () => {
    const note = await thermal('t-3');
    await printPendingThermalNote(note, till);
    expect(await printPendingNote(note, CTX)).toMatchObject({
      leaves: true, tone: 'success',
      message: 'El comprobante no fiscal de devolución N° 007-NC-00000001 ya había salido por la ticketera: quedó registrado, sin imprimir otro.',
    });
    expect(papers()).toHaveLength(1);
    expect(await markRow('t-3')).toEqual({ kind: 'mark_emitted', sync_status: 'synced' });
    expect(await printPendingNote(note, CTX)).toMatchObject({ leaves: true, message: expect.stringContaining('Esta nota ya salió con el N° 007-NC-00000001') });
  });

  test('a till that does not know itself cannot print it', async () => {
    expect(await printPendingNote(await thermal('t-4'), { ...CTX, terminalId: null })).toMatchObject({
      leaves: false, message: 'La caja no sabe cuál es: vuelva a emparejarla.',
    });
  });

  test('a snapshot that names no queue note cannot be registered', async () => {
    const view = { documentNumber: '007-NC-00000009', emittedAt: '2026-01-01T00:00:00.000Z', foto: { nota: {}, lines: [] }, notaBs: { exemptBs: 0, taxableBaseBs: 0, vatBs: 0, taxableBaseByRateBs: {} } };
    await expect(registerPrintedThermalNote('r-1', view)).rejects.toThrow('El comprobante N° 007-NC-00000009 no dice de qué nota de la cola es.');
  });
});

test('the back end out of reach: an empty list that says so and counts the returns still waiting to upload', async () => {
  await enqueuePendingTicket({
    clientUuid: 'd-9', cashSessionId: 's1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null, exchangeRateUsdBs: 36.5,
    type: 'return', payload: { ...bareSale('d-9', { cashSessionId: 's1' }), type: 'return' },
  } as Parameters<typeof enqueuePendingTicket>[0]);
  await fixture.sim.arm({ route: 'GET /v1/fiscal-notes/pending', drop: true, times: 1 });
  expect(await loadPendingNotesView(TEST_BRANCH)).toMatchObject({
    notes: [], port: 'COM3',
    problem: 'No se pudo consultar el servidor: las notas pendientes de imprimir se ven con conexión, y puede haber alguna. Además, 1 devolución(es) de esta caja esperan subir; su nota de crédito aparecerá aquí cuando suban.',
  });
  await fixture.sim.arm({ route: 'GET /v1/fiscal-notes/pending', status: 403, body: { message: 'Esta caja no puede ver las notas de la sucursal.' } });
  expect((await loadPendingNotesView(TEST_BRANCH)).problem).toBe('Esta caja no puede ver las notas de la sucursal.');
});

test('returns still queued without a note are counted; one with its note is not', async () => {
  const queue = (clientUuid: string, extra: Record<string, unknown>) => enqueuePendingTicket({
    clientUuid, cashSessionId: 's1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null, exchangeRateUsdBs: 36.5,
    type: 'return', payload: { ...bareSale(clientUuid, { cashSessionId: 's1' }), type: 'return', ...extra },
  } as Parameters<typeof enqueuePendingTicket>[0]);
  await queue('d-1', {});
  await queue('d-2', { emittedNote: { documentNumber: '007-NC-00000003' } });
  expect(await countReturnsWithoutNote()).toBe(1);
});
