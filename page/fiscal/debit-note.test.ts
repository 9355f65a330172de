// The counter's debit note end to end below the screen: a real, migrated pos.db, the
// back-end simulator for the binding and the registration, and the fiscal printer as a
// model behind the bridge (its debit-note counter is what the journal reads).
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { emissionOfSale } from '../local-db/emission-journal';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { LocalTerminalRow } from '../local-db/till-store';
import type { Payment } from '../payments/payment';
import type { PaymentMethod } from '../payments/payment-method';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import type { SaleForReturn } from '../returns/sale-lookup';
import { forgetVerifiedSerialForTests } from './binding';
import { debitNoteInvoiceOf, NO_FISCAL_INVOICE, type DebitNoteInvoice } from './debit-note-invoice';
import {
  emitDebitNote, excludedMethods, IGTF_NOT_PROGRAMMED, parseAmountBs, paymentReady, type DebitNoteRequest,
} from './debit-note';
import { MODEL_SERIAL, ModelPrinter, PRINTER_SILENT } from './methods/testing/model-printer';
import { NO_COUNTER_BEFORE } from './methods/journal';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from './settings';

useLocalDb();
const fixture = useClientFixture();

let printer: ModelPrinter;
let bridge: BridgeStandIn;

beforeEach(async () => {
  fixture.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  resetFiscalSettingsForTests();
  forgetVerifiedSerialForTests();
  await fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: MODEL_SERIAL } });
  printer = new ModelPrinter();
  bridge = installBridgeStandIn(printer.answer);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const RATE = 36.5;
const method = (code: string, label: string, extra: Partial<PaymentMethod> = {}): PaymentMethod => ({
  code, label, currency: 'VES', kind: 'efectivo', isFx: false, requiresReference: false, requiresCardLast4: false, sortOrder: 1,
  customFields: [], bankAccountId: null, acquiringBank: null, posDriver: null, posProvider: null, affiliationNumber: null,
  terminalSerial: null, commissionDebit: 0, commissionCredit: 0, fiscalMedium: null, ...extra,
});
const METHODS = [
  method('EFECTIVO_BS', 'Efectivo (Bs)'),
  method('PAGO_MOVIL', 'Pago móvil', { kind: 'transferencia' }),
  method('ZELLE', 'Zelle', { currency: 'USD', kind: 'transferencia', isFx: true }),
  method('EFECTIVO_USD', 'Efectivo (USD)', { currency: 'USD', isFx: true }),
];
const cashBs = (bs: number): Payment => ({ id: 1, method: 'EFECTIVO_BS', methodLabel: 'Efectivo (Bs)', amountUSD: bs / RATE, isFx: false, details: '', enteredBs: bs });

const INVOICE: DebitNoteInvoice = {
  saleId: 'venta-1', invoiceNumber: '00000123', invoiceDate: '2025-03-10', customerRif: 'V-12345678', customerName: 'José Pérez', machineSerial: MODEL_SERIAL,
};

const request = (extra: Partial<DebitNoteRequest> = {}): DebitNoteRequest => ({
  attemptUuid: 'intento-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, cashSessionId: 's1', cashierUserId: 'u-1', rate: RATE,
  invoice: INVOICE, concept: 'Ajuste de precio', amountBs: parseAmountBs('116,00'), vatRate: 0.16,
  justification: 'Ajuste de precio complementario a la Factura N° 00000123 de fecha 10/03/2025.',
  payments: [cashBs(116)], methods: METHODS, percibeIgtf: false, ...extra,
});

const prints = () => bridge.calls.filter((c) => c.cmd === 'hka_emit');
const registrations = () => select<{ client_uuid: string; kind: string; sync_status: string; document_number: string }>(
  'SELECT client_uuid, kind, sync_status, document_number FROM pending_note_registrations');
const serverNotes = async () => ((await fixture.sim.control('GET', '/records')) as { debitNotes?: Record<string, unknown>[] }).debitNotes ?? [];

describe('a debit note that prints', () => {
  test('116,00 at 16 %: the printer gets base 100.00 and VAT 16.00; the note is registered once under its machine number', async () => {
    const outcome = await emitDebitNote(request());
    expect(outcome).toMatchObject({ ok: true, done: { number: '1', taxableBaseBs: 100, vatBs: 16, chargedBs: 116, invoiceDate: '10/03/2025', queued: false } });
    const commands = prints()[0]?.args.commands as string[];
    expect(commands).toContain('`1000001000000001000AJUSTE DE PRECIO');
    expect(commands.slice(0, 3)).toEqual(['iF*000000000123', 'iD*10/03/2025', `iI*${MODEL_SERIAL}`]);
    expect(await serverNotes()).toEqual([expect.objectContaining({
      clientUuid: `debit-pos:${MODEL_SERIAL}:1`, affectedInvoiceDate: '2025-03-10', taxableBaseBs: 100, vatBs: 16,
      payments: [expect.objectContaining({ paymentMethod: 'EFECTIVO_BS', amountBs: 116 })],
    })]);
    expect(await registrations()).toEqual([expect.objectContaining({ kind: 'debit_pos', sync_status: 'synced', client_uuid: `debit-pos:${MODEL_SERIAL}:1` })]);
    expect(await emissionOfSale('intento-1')).toMatchObject({ status: 'done', document_number: '1', counter_kind: 'debit_note', counter_before: 0 });
    const ledger = await select<{ id: string; kind: string; amount_bs: number }>('SELECT id, kind, amount_bs FROM cash_ledger');
    expect(ledger).toEqual([{ id: `debit-pos:${MODEL_SERIAL}:1:0`, kind: 'debit_note', amount_bs: 116 }]);
  });

  test('the server refuses it: queued as "debit_pos" with the refusal told, never printed again', async () => {
    await fixture.sim.arm({ route: 'POST /v1/fiscal-notes/debit-pos', status: 422, body: { message: 'Factura inexistente' } });
    const outcome = await emitDebitNote(request());
    expect(outcome).toMatchObject({
      ok: true, done: { queued: true },
      warning: { message: 'La nota de débito N° 1 ya se imprimió, pero el servidor no la aceptó: Factura inexistente. Quedó en «Pendientes», a la vista, para resolverla. No la vuelva a emitir.' },
    });
    expect(await registrations()).toEqual([expect.objectContaining({ kind: 'debit_pos', sync_status: 'pending' })]);
  });

  test('no connection: queued quietly, the done dialog says so', async () => {
    await fixture.sim.arm({ route: 'POST /v1/fiscal-notes/debit-pos', drop: true });
    const outcome = await emitDebitNote(request());
    expect(outcome).toMatchObject({ ok: true, done: { queued: true } });
    expect('warning' in outcome && outcome.warning).toBeFalsy();
    expect(await registrations()).toEqual([expect.objectContaining({ kind: 'debit_pos', sync_status: 'pending' })]);
  });
});

describe('printed at most once: the debit-note counter decides', () => {
  test('an unreadable counter prints nothing', async () => {
    printer.answersStatus = false;
    expect(await emitDebitNote(request())).toEqual({
      ok: false, message: `No se pudo imprimir la nota de débito: ${NO_COUNTER_BEFORE}. Los pagos siguen cobrados: reintente.`, duration: 10_000,
    });
    expect(prints()).toHaveLength(0);
    expect(await emissionOfSale('intento-1')).toBeNull();
  });

  test('a failure the counter denies: "reintente", and the retry prints the one note', async () => {
    printer.next = { kind: 'fails', lastInvoice: printer.lastInvoice, lastDebitNote: 0 };
    expect(await emitDebitNote(request())).toMatchObject({ ok: false, message: `No se pudo imprimir la nota de débito: ${PRINTER_SILENT} (error HKA , status ). Los pagos siguen cobrados: reintente.` });
    expect(await emissionOfSale('intento-1')).toBeNull();
    expect(await emitDebitNote(request())).toMatchObject({ ok: true, done: { number: '1' } });
    expect(prints()).toHaveLength(2);
    expect(printer.lastDebitNote).toBe(1);
  });

  test('a lost answer with the printer then silent: unknown, and "Emitir la nota" settles it by the counter without printing', async () => {
    printer.next = { kind: 'fails', lastInvoice: printer.lastInvoice, lastDebitNote: 1 };
    printer.answersStatus = true;
    const silentAfterPrint = printer.answer;
    bridge.answer((cmd, args) => {
      const answer = silentAfterPrint(cmd, args);
      if (cmd === 'hka_emit') printer.answersStatus = false;
      return answer;
    });
    const first = await emitDebitNote(request());
    expect(first.ok).toBe(false);
    expect(!first.ok && first.message).toContain('No se sabe si la nota salió (La impresora fiscal no responde.)');
    expect(await emissionOfSale('intento-1')).toMatchObject({ status: 'in_flight', counter_before: 0 });
    expect(await serverNotes()).toEqual([]);

    printer.answersStatus = true;
    const second = await emitDebitNote(request());
    expect(second).toMatchObject({ ok: true, done: { number: '1', taxableBaseBs: 100, vatBs: 16 } });
    expect(prints()).toHaveLength(1);
    expect(await serverNotes()).toHaveLength(1);
  });
});

describe('before anything prints', () => {
  test('foreign money at a perceiving branch whose printer lacks IGTF is refused', async () => {
    const zelle: Payment = { id: 2, method: 'ZELLE', methodLabel: 'Zelle', amountUSD: 3.28, isFx: true, details: '', referenceNumber: '123' };
    expect(await emitDebitNote(request({ percibeIgtf: true, payments: [zelle] }))).toMatchObject({ ok: false, message: IGTF_NOT_PROGRAMMED });
    expect(prints()).toHaveLength(0);
  });

  test.each([
    { name: 'no shift', extra: { cashSessionId: null }, message: 'No hay sesión de caja abierta.' },
    { name: 'a blank left', extra: { justification: 'Retraso de [N° de días] días.' }, message: 'Complete los datos entre corchetes [ ] en la justificación.' },
    { name: 'a short "otro"', extra: { justification: 'abc' }, message: 'Elija un «Motivo» o escriba la justificación (mín. 5 caracteres).' },
    { name: 'not covered', extra: { payments: [cashBs(100)] }, message: 'Falta cobrar Bs 16.00 antes de emitir la nota.' },
  ])('$name: "$message"', async ({ extra, message }) => {
    expect(await emitDebitNote(request(extra as Partial<DebitNoteRequest>))).toMatchObject({ ok: false, message });
    expect(prints()).toHaveLength(0);
  });
});

test.each([
  { percibe: true, printerIgtf: false, foreign: ['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE'] },
  { percibe: true, printerIgtf: true, foreign: [] },
  { percibe: false, printerIgtf: false, foreign: [] },
])('perceiving $percibe, printer IGTF $printerIgtf: store credit and $foreign are not offered', ({ percibe, printerIgtf, foreign }) => {
  const excluded = excludedMethods(percibe, printerIgtf, METHODS);
  expect(excluded).toContain('CREDITO_FAVOR');
  for (const code of ['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE']) expect(excluded.includes(code)).toBe(foreign.includes(code));
});

test('payment shows once the concept, a positive amount and a justification without blanks are there', () => {
  const ready = { concept: 'Cargo', amountBs: 10, justification: 'Recargo por flete.' };
  expect(paymentReady(ready)).toBe(true);
  expect(paymentReady({ ...ready, amountBs: parseAmountBs('0') })).toBe(false);
  expect(paymentReady({ ...ready, justification: 'Del Banco [Banco].' })).toBe(false);
  expect(parseAmountBs('116,5')).toBe(116.5);
  expect(parseAmountBs('1.000,50')).toBeNull();
});

describe('the invoice a debit note may charge on', () => {
  const sale = (extra: Partial<SaleForReturn>): SaleForReturn => ({
    id: 'venta-1', ticketNumber: 45, provisionalNumber: '1000045', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'finalized', type: 'sale',
    createdAt: '2025-03-10T15:00:00.000Z', items: [], payments: [], customer: null, fiscalDocumentNumber: '00000123', fiscalDocumentDate: null,
    fiscalMachineSerial: MODEL_SERIAL, source: 'local', ...extra,
  } as SaleForReturn);
  const tills: LocalTerminalRow[] = [{ id: 't-2', branch_id: TEST_BRANCH, code: 'CAJA-02', name: 'Caja rápida', is_active: 1, cached_at: '' }];

  test.each([
    { name: 'another till known here', extra: { terminalId: 't-2' }, message: 'Esta factura se emitió en la caja «Caja rápida» (código CAJA-02). La nota de débito se hace en esa misma caja: se imprime en su máquina fiscal.' },
    { name: 'another till unknown here', extra: { terminalId: 't-9' }, message: 'Esta factura se emitió en otra caja. La nota de débito se hace en esa misma caja: se imprime en su máquina fiscal.' },
    { name: 'a sale without invoice', extra: { fiscalDocumentNumber: null }, message: NO_FISCAL_INVOICE },
    { name: 'a return', extra: { type: 'return' }, message: 'El ticket 45 no es una factura válida (type=return).' },
  ])('$name is refused', ({ extra, message }) => {
    expect(() => debitNoteInvoiceOf(sale(extra as Partial<SaleForReturn>), '45', TEST_TERMINAL, tills)).toThrow(message);
  });

  test('an invoice of this till gives its number, date and customer', () => {
    const invoice = debitNoteInvoiceOf(sale({ customer: { documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez' } }), '45', TEST_TERMINAL, tills);
    expect(invoice).toMatchObject({ invoiceNumber: '00000123', invoiceDate: '2025-03-10T15:00:00.000Z', customerRif: 'V-12345678', customerName: 'José Pérez' });
  });
});
