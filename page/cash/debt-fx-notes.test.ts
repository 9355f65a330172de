// The exchange difference of a debt of another day: the back-end simulator queues its note
// and names it in the answer; the till prints it at once on the fiscal printer (a model
// behind the bridge) through the queue's own road, over a real, migrated pos.db. A note that
// does not print stays queued, the cashier is told so, and the payment stands.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { emissionOfSale } from '../local-db/emission-journal';
import { upsertLocalCashSession } from '../local-db/shifts';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { forgetVerifiedSerialForTests } from '../fiscal/binding';
import { fetchPendingNotes } from '../fiscal/fiscal-notes-api';
import { MODEL_SERIAL, ModelPrinter } from '../fiscal/methods/testing/model-printer';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from '../fiscal/settings';
import { computePaymentCoverage, toCoveragePayments } from '../payments/igtf-coverage';
import type { Payment } from '../payments/payment';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { resetConnectivityForTests } from '../sync/connectivity';
import { debtDocumentBs, registerDebtPayments } from './debt-payments';
import { fxDifferenceMessage, printFxDifferenceNotes, type FxNotes } from './debt-receipts';

const RATE = 36.5;
const day = (back: number) => new Date(Date.now() - 4 * 3600_000 - back * 86_400_000).toISOString().slice(0, 10);
/** Each owes $50 of an invoice of three days ago, at 35 Bs/$: $10 paid today leaves Bs 15,00 of difference. */
const debtor = (id: string, machineSerial: string) => ({
  id, documentType: 'V', documentNumber: id === 'c-9' ? '20111222' : '20111333', fullName: `Cliente ${id}`, customerType: 'frecuente', isActive: true,
  debts: [{ id: `d-${id}`, documentNumber: '00000311', issuedOn: day(3), amountUsd: 50, rate: 35, invoiced: true, machineSerial }],
});
const fx = useClientFixture(() => testSeed({
  customers: [debtor('c-9', MODEL_SERIAL), debtor('c-10', 'Z9Z0000009')],
  rates: [{ rate: RATE, effectiveDate: day(0), source: 'BCV' }],
}));
useLocalDb();

let printer: ModelPrinter;
let bridge: BridgeStandIn;

beforeEach(async () => {
  fx.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3', pairedFiscalSerial: MODEL_SERIAL });
  resetFiscalSettingsForTests();
  forgetVerifiedSerialForTests();
  resetConnectivityForTests();
  await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: MODEL_SERIAL } });
  printer = new ModelPrinter();
  bridge = installBridgeStandIn((cmd, args) => printer.answer(cmd, args));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await upsertLocalCashSession({
    id: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: '2026-12-17 12:00:00', closedAt: null,
    openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {},
  });
});

const TILL = { branchId: TEST_BRANCH, terminalId: TEST_TERMINAL };
const fiscalPrints = () => bridge.calls.filter((c) => c.cmd === 'hka_emit');
const stillPending = async (id: string) => (await fetchPendingNotes(TEST_BRANCH)).some((n) => n.id === id);
const records = async () => (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>;

/** $10 of the customer's debt paid in bolivar cash, registered online. */
async function payTen(customerId: string) {
  const payments: Payment[] = [{ id: 1, method: 'EFECTIVO_BS', methodLabel: 'Efectivo (Bs)', amountUSD: 10, isFx: false, details: '', enteredBs: 365 }];
  const documentBs = debtDocumentBs(10, 50, RATE, null);
  const coverage = computePaymentCoverage(documentBs, 'por_pago', toCoveragePayments(payments, [{ code: 'EFECTIVO_BS', currency: 'VES', kind: 'efectivo' }]), RATE, false, 0.03);
  const done = await registerDebtPayments({
    customer: { id: customerId, document: 'V-20111222', name: `Cliente ${customerId}` }, payments, coverage, rate: RATE, igtf: { charges: false, rate: 0.03 },
    debtUsd: 50, cashSessionId: 'cs-1', branchId: TEST_BRANCH, terminalId: TEST_TERMINAL, cashierUserId: 'u-1', isCash: () => true,
  });
  expect(done.stop).toBeNull();
  expect(done.fxDifferences).toEqual([{ amountBs: 15, noteIds: [expect.any(String)] }]);
  return { differences: done.fxDifferences, noteId: done.fxDifferences[0]!.noteIds[0]! };
}

test('a debt of another day: its debit note prints at once, once, is registered and leaves the queue', async () => {
  const { differences, noteId } = await payTen('c-9');
  expect(await printFxDifferenceNotes(differences, TILL)).toEqual([
    { kind: 'success', duration: 7_000, message: 'Diferencial cambiario de Bs 15,00: nota fiscal impresa.' },
  ]);
  expect(fiscalPrints()).toHaveLength(1);
  expect(fiscalPrints()[0]?.args.commands).toContain('iF*000000000311');
  expect(printer.lastDebitNote).toBe(1);
  expect(await emissionOfSale(`nota:${noteId}`)).toMatchObject({ status: 'done', document_number: '1', counter_kind: 'debit_note' });
  expect(await stillPending(noteId)).toBe(false);
  expect((await records()).emittedNotes).toEqual([expect.objectContaining({ noteId, documentNumber: '1' })]);
  expect(await select('SELECT kind, sync_status FROM pending_note_registrations')).toEqual([{ kind: 'mark_emitted', sync_status: 'synced' }]);
});

describe('a note that does not print stays queued; the payment stands', () => {
  test.each([
    {
      case: 'the printer does not answer', customer: 'c-9', setUp: () => { printer.answersStatus = false; },
      notice: 'No se pudo emitir la nota: ',
    },
    {
      case: "another machine's invoice", customer: 'c-10', setUp: () => {},
      notice: 'Esta nota es de la máquina Z9Z0000009. Debe imprimirse en esa misma máquina fiscal.',
    },
    {
      case: 'the queue cannot be read', customer: 'c-9', setUp: () => fx.sim.arm({ route: 'GET /v1/fiscal-notes/pending', drop: true, times: 1 }),
      notice: null,
    },
  ])('$case', async ({ customer, setUp, notice }) => {
    const { differences, noteId } = await payTen(customer);
    await setUp();
    const notices = await printFxDifferenceNotes(differences, TILL);
    expect(notices[0]).toEqual({
      kind: 'warning', duration: 10_000,
      message: 'Diferencial cambiario de Bs 15,00: la nota quedó en la cola. Imprímala hoy mismo desde «Notas pendientes» — si sale otro día, su monto cae en otro cierre.',
    });
    if (notice) expect(notices[1]).toMatchObject({ kind: 'error', message: expect.stringContaining(notice) });
    expect(notices).toHaveLength(notice ? 2 : 1);
    expect(fiscalPrints()).toHaveLength(0);
    expect(printer.lastDebitNote).toBe(0);
    expect(await stillPending(noteId)).toBe(true);
    expect((await records()).receivablePayments).toEqual([expect.objectContaining({ customerId: customer, amountUsd: 10 })]);
  });
});

test('a difference the back end names no note for: pending of emission, nothing printed', async () => {
  expect(await printFxDifferenceNotes([{ amountBs: -12.5, noteIds: [] }], TILL)).toEqual([
    { kind: 'warning', duration: 8_000, message: 'Diferencial cambiario de Bs -12,50: se generó la nota fiscal correspondiente, pendiente de emisión.' },
  ]);
  expect(bridge.calls).toEqual([]);
});

test.each<[FxNotes, string]>([
  ['printed', 'Diferencial cambiario de Bs 1.234,56: nota fiscal impresa.'],
  ['queued', 'Diferencial cambiario de Bs 1.234,56: la nota quedó en la cola. Imprímala hoy mismo desde «Notas pendientes» — si sale otro día, su monto cae en otro cierre.'],
  ['none', 'Diferencial cambiario de Bs 1.234,56: se generó la nota fiscal correspondiente, pendiente de emisión.'],
])('the notice when the notes are %s', (notes, text) => {
  expect(fxDifferenceMessage(1234.56, notes)).toBe(text);
});
