// @vitest-environment jsdom
// The checkout key in return mode over a real pos.db, the back-end simulator on loopback
// and the fiscal printer as a small model behind the bridge: the credit note printed once,
// whatever the printer, the post or the page do in between.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { resetFiscalSettingsForTests, FISCAL_SETTINGS_FILE } from '../fiscal/settings';
import { forgetVerifiedSerialForTests } from '../fiscal/binding';
import { printedCreditNoteKey } from '../fiscal/thermal-note';
import { MODEL_SERIAL, ModelPrinter } from '../fiscal/methods/testing/model-printer';
import { execute, select } from '../local-db/db';
import { billetesEnGaveta } from '../local-db/drawer';
import { recoverEmission } from '../fiscal/methods/emission-recovery';
import { fiscalReturnNoteToRegister, noteLabel } from '../fiscal/methods/emission-recovery-sections';
import { emissionOfSale, type EmissionRow } from '../local-db/emission-journal';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { ReturnTicketPayload } from '../model/ticket-payload';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import type { CartLine } from '../sales/cart-state';
import type { CheckoutNotice } from '../sales/checkout-stops';
import type { ReturnContext } from '../sales/return-context';
import { resetConnectivityForTests } from '../sync/connectivity';
import { registerReturn } from './register-return';
import { findReturnToResume } from './resume-return';
import { registerReturnFromNote } from './return-from-note';
import { emptyReturnMemory, MAQUINA_NO_CONTESTO, runReturnCheckout, YA_REGISTRADA, type ReturnCheckoutInput, type ReturnCheckoutPorts, type ReturnDone } from './return-checkout';

const fx = useClientFixture();
useLocalDb();

let printer: ModelPrinter;
let bridge: BridgeStandIn;

beforeEach(async () => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  fx.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: MODEL_SERIAL } });
  resetFiscalSettingsForTests();
  forgetVerifiedSerialForTests();
  printer = new ModelPrinter();
  bridge = installBridgeStandIn((cmd, args) => printer.answer(cmd, args));
  await fx.sim.control('POST', '/sales-tickets', {
    tickets: [{
      id: 'tk-1', terminalId: TEST_TERMINAL, ticketNumber: 7, fiscalDocumentNumber: '00000123',
      items: [{ id: 'it-1', productId: 'p-1', productName: 'Acetaminofén 500 mg', quantity: 2, unitPriceUsd: 5, vatRate: 0.16, discountPercent: 0 }],
      payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 10 }],
    }],
  });
});

const context: ReturnContext = {
  ticketId: 'tk-1', ticketNumber: 7, provisionalNumber: null, isPending: false, customerRif: 'V-12345678', customerName: 'José Pérez',
  affectedInvoiceNumber: '00000123', affectedInvoiceDate: '2026-12-17', originalExchangeRate: 40, originalIgtfUsd: 0, originalIgtfBs: 0,
  originalBaseIgtfBs: null, originalIgtfRate: 0.03, originalMercanciaBs: 400, originalNetUsd: 10, lotsByItemId: null,
  soldByItemId: { 'it-1': 2 }, originalPaymentMethods: ['EFECTIVO_BS'], puntoDelOriginal: {}, originalCreditUsd: 0,
};

const line = (quantity: number): CartLine => ({
  productId: 'p-1', sku: 'ACE', name: 'Acetaminofén 500 mg', shortName: null, presentation: '', unitPrice: 5, vatRate: 0.16,
  promoDiscount: 0, discount: 0, quantity, scanRequired: false, decimales: 0, targetQuantity: null, targetLocked: false,
  requiresRx: false, isControlled: false, originalQuantity: 2, saleTicketItemId: 'it-1',
});

const input = (over: Partial<ReturnCheckoutInput> = {}): ReturnCheckoutInput => ({
  context, lines: [line(1)], payments: [], customer: { doc: 'V-12345678', name: 'José Pérez' }, refundMethod: 'EFECTIVO_BS', rate: 40,
  till: { terminalId: TEST_TERMINAL, terminalCode: 'CAJA-T1', cashSessionId: 'cs-1', branchId: 'b-1', cashierUserId: 'u-1' },
  storeCreditCustomerId: null, reason: 'Producto vencido en el empaque', restock: true, ...over,
});

/** The screen around the runner: what it shows and posts, one memory across presses. */
function screen(register: (p: ReturnTicketPayload) => Promise<Awaited<ReturnType<typeof registerReturn>>> = (p) => registerReturn(p)) {
  const notices: CheckoutNotice[] = [];
  const done: ReturnDone[] = [];
  const posted: ReturnTicketPayload[] = [];
  const ports: ReturnCheckoutPorts = {
    notify: (n) => notices.push(n),
    askReason: async () => null,
    registerReturn: async (p) => { posted.push(p); return register(p); },
    openRecovery: () => {},
    leaveReturnMode: () => {},
    showDone: (d) => done.push(d),
    memory: emptyReturnMemory(),
    returnedOnScreen: new Set(),
  };
  return { ports, notices, done, posted, texts: () => notices.map((n) => n.text) };
}

const emits = () => bridge.calls.filter((c) => c.cmd === 'hka_emit').length;
const printerCalls = () => bridge.calls.filter((c) => c.cmd.startsWith('hka_')).length;
const returnPosts = async () => (await fx.sim.requests()).filter((r) => r.path === '/v1/sales/returns' && r.method === 'POST');
const queued = () => select<{ client_uuid: string; type: string; payload_json: string }>('SELECT client_uuid, type, payload_json FROM pending_tickets');

describe('the fiscal credit note', () => {
  test('printed once with the counter read before it, posted with its number, the mark cleared', async () => {
    const s = screen();
    await runReturnCheckout(input(), s.ports);
    expect(s.texts()).toContain('Nota de crédito N° 8 emitida en la máquina fiscal.');
    expect(printer.lastCreditNote).toBe(8);
    const [post] = await returnPosts();
    expect(post?.body).toMatchObject({ referenceTicketId: 'tk-1', emittedNote: { documentNumber: '8' }, items: [{ saleTicketItemId: 'it-1', quantity: 1 }] });
    expect(post?.idempotencyKey).toBe(s.posted[0]?.clientUuid);
    expect(await emissionOfSale(s.posted[0]!.clientUuid)).toMatchObject({ counter_kind: 'credit_note', counter_before: 7, status: 'done', document_number: '8' });
    expect(await leerMarca(printedCreditNoteKey('tk-1'))).toBe('');
    expect(s.done[0]).toMatchObject({ noteNumber: '8', offline: false, units: 1 });
  });

  test('the companion fails but the counter went 7 → 8: N° 8 is posted', async () => {
    printer.next = { kind: 'fails', lastInvoice: 100, lastCreditNote: 8 };
    const s = screen();
    await runReturnCheckout(input(), s.ports);
    expect(emits()).toBe(1);
    expect((await returnPosts())[0]?.body).toMatchObject({ emittedNote: { documentNumber: '8' } });
  });

  test('status unreadable after a failure: the 15 s text, no post, no queue row; back later, N° 8 is reused under the same UUID', async () => {
    printer.next = { kind: 'fails', lastInvoice: 100, lastCreditNote: 8, thenSilent: true };
    const s = screen();
    await runReturnCheckout(input(), s.ports);
    expect(s.notices.at(-1)).toEqual({ tone: 'error', durationMs: 15_000, text: MAQUINA_NO_CONTESTO });
    expect(await returnPosts()).toHaveLength(0);
    expect(await queued()).toEqual([]);
    const mark = JSON.parse((await leerMarca(printedCreditNoteKey('tk-1'))) ?? '{}');
    expect(await emissionOfSale(mark.devolucionUuid)).toMatchObject({ status: 'in_flight', counter_kind: 'credit_note', counter_before: 7 });

    // The page reloads (a fresh memory) and the printer answers again.
    printer.answersStatus = true;
    const again = screen();
    await runReturnCheckout(input(), again.ports);
    expect(again.texts()).toContain('Se reutiliza la nota de crédito N° 8, ya emitida.');
    expect(emits()).toBe(1);
    expect(again.posted[0]).toMatchObject({ clientUuid: mark.devolucionUuid, emittedNote: { documentNumber: '8' } });
  });

  test('an attempt left in flight whose counter did not move is discarded and the note prints normally', async () => {
    printer.next = { kind: 'fails', lastInvoice: 100, lastCreditNote: 7, thenSilent: true };
    await runReturnCheckout(input(), screen().ports);
    printer.answersStatus = true;
    const again = screen();
    await runReturnCheckout(input(), again.ports);
    expect(emits()).toBe(2);
    expect(again.texts()).toContain('Nota de crédito N° 8 emitida en la máquina fiscal.');
  });

  test('N° 8 printed and the server refuses: queued as a return with the refusal shown', async () => {
    await fx.sim.arm({ route: 'POST /v1/sales/returns', status: 422, body: { message: 'La caja no puede devolver esto.' } });
    const s = screen();
    await runReturnCheckout(input(), s.ports);
    const [row] = await queued();
    expect(row).toMatchObject({ type: 'return', client_uuid: s.posted[0]?.clientUuid });
    expect(JSON.parse(row!.payload_json)).toMatchObject({ emittedNote: { documentNumber: '8' } });
    expect(s.texts()).toContain('La nota de crédito N° 8 ya se imprimió, pero el servidor no aceptó la devolución: La caja no puede devolver esto.. Quedó en «Pendientes», a la vista, para resolverla. No la vuelva a hacer.');
  });

  test('a failed registration after the note: the checkout key again reuses N° 8 and the same UUID, no second print', async () => {
    let first = true;
    const s = screen(async (p) => {
      if (first) { first = false; throw new Error('disco lleno'); }
      return registerReturn(p);
    });
    await runReturnCheckout(input(), s.ports);
    expect(s.texts().at(-1)).toBe('No se pudo procesar la devolución: disco lleno');
    await runReturnCheckout(input(), s.ports);
    expect(emits()).toBe(1);
    expect(s.posted[1]?.clientUuid).toBe(s.posted[0]?.clientUuid);
    expect(s.texts()).toContain('Se reutiliza la nota de crédito N° 8, ya emitida.');
    expect((await returnPosts())[0]?.body).toMatchObject({ emittedNote: { documentNumber: '8' } });
  });

  test('the same return pressed again after success does nothing; the rest of the sale, started again, is returned with its own note', async () => {
    const s = screen();
    const first = { ...context };
    await runReturnCheckout(input({ context: first }), s.ports);
    await runReturnCheckout(input({ context: first }), s.ports);
    expect(s.texts().at(-1)).toBe(YA_REGISTRADA);
    expect(s.posted).toHaveLength(1);
    await runReturnCheckout(input({ context: { ...context } }), s.ports);
    expect(s.posted).toHaveLength(2);
    expect(s.texts()).toContain('Nota de crédito N° 9 emitida en la máquina fiscal.');
    expect(emits()).toBe(2);
  });

  test('more than what remains unreturned: refused before any printer call', async () => {
    await runReturnCheckout(input({ lines: [line(2)] }), screen().ports);
    const before = printerCalls();
    const s = screen();
    await runReturnCheckout(input(), s.ports);
    expect(s.texts()).toEqual(['Este ticket ya fue devuelto: no queda cantidad por devolver de Acetaminofén 500 mg. No se emitió ninguna nota de crédito.']);
    expect(printerCalls()).toBe(before);
  });

  test('on one screen, a second press of a registered return does nothing, while a later return of the same sale prints its own note', async () => {
    const s = screen();
    const started = { ...context };
    await runReturnCheckout(input({ context: started }), s.ports);
    await runReturnCheckout(input({ context: started }), s.ports);
    expect(s.texts().at(-1)).toBe('Esta devolución ya se registró. No se emitió ninguna nota de crédito. Si la pantalla sigue mostrándola, use Abortar Devolución.');
    await runReturnCheckout(input({ context: { ...context } }), s.ports);
    expect(s.texts().at(-1)).toBe('Nota de crédito N° 9 emitida en la máquina fiscal.');
    expect(s.posted.map((p) => p.emittedNote?.documentNumber)).toEqual(['8', '9']);
  });

  test('a refund that does not add up stops before the note', async () => {
    const s = screen();
    await runReturnCheckout(input({ payments: [{ id: 1, method: 'EFECTIVO_USD', methodLabel: 'Efectivo $', amountUSD: 5, isFx: true, details: '' }] }), s.ports);
    expect(s.texts()).toEqual(['La venta se pagó sólo en bolívares: no se puede devolver en EFECTIVO_USD. No se emitió ninguna nota de crédito.']);
    expect(printerCalls()).toBe(0);
  });
});

describe('a return whose credit note was left half-way', () => {
  /** The till stopped with the note's row in flight and the mark naming it: nothing posted. */
  async function leftInFlight(): Promise<string> {
    printer.next = { kind: 'fails', lastInvoice: 100, lastCreditNote: 8, thenSilent: true };
    await runReturnCheckout(input(), screen().ports);
    printer.answersStatus = true;
    const mark = JSON.parse((await leerMarca(printedCreditNoteKey('tk-1'))) ?? '{}');
    return mark.devolucionUuid as string;
  }

  test('the row keeps the return: taken up again, listed as a credit note of its invoice, registered with N° 8 and its reason', async () => {
    const uuid = await leftInFlight();
    expect(await findReturnToResume()).toEqual({
      clientUuid: uuid, ticketId: 'tk-1', documentNumber: null, facturaAfectada: '00000123',
      items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }], lines: [{ name: 'Acetaminofén 500 mg', quantity: 1 }],
      refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 5 }], reason: 'Producto vencido en el empaque', restock: true, emittedAt: expect.any(String),
    });

    // The recovery asks the note's counter (never the invoice's) and hands the note back to its return.
    const item = await recoverEmission((await emissionOfSale(uuid)) as EmissionRow);
    expect(item).toMatchObject({ verdict: 'printed', documentNumber: '8', nota: { tipo: 'credit', origen: 'devolucion', facturaAfectada: '00000123', ticketId: 'tk-1' } });
    expect(noteLabel(item)).toBe('Nota de crédito fiscal (HKA) · s/ factura 00000123');
    expect(fiscalReturnNoteToRegister(item)).toBe(true);
    expect((await findReturnToResume('tk-1'))?.documentNumber).toBe('8');
    expect(await findReturnToResume('otra-venta')).toBeNull();

    // The screen, started again, checks out the return taken up: no reason asked, and the note
    // the journal knows printed is reused without asking the printer (gone again meanwhile).
    printer.answersStatus = false;
    const callsBefore = printerCalls();
    const s = screen();
    await runReturnCheckout(input({ reason: null, restock: null }), s.ports);
    expect(s.texts()).toContain('Se reutiliza la nota de crédito N° 8, ya emitida.');
    expect(printerCalls()).toBe(callsBefore);
    expect(emits()).toBe(1);
    expect(s.posted).toHaveLength(1);
    expect(s.posted[0]).toMatchObject({ clientUuid: uuid, reason: 'Producto vencido en el empaque', restock: true, emittedNote: { documentNumber: '8' } });
    expect(await findReturnToResume()).toBeNull();
  });

  test('a note known printed covers only its own quantities: two units are refused, nothing printed or posted', async () => {
    const uuid = await leftInFlight();
    await recoverEmission((await emissionOfSale(uuid)) as EmissionRow);
    const s = screen();
    await runReturnCheckout(input({ lines: [line(2)] }), s.ports);
    expect(s.texts()).toEqual(['La nota de crédito N° 8 ya salió para esta venta, por: 1 × Acetaminofén 500 mg. Devuelva eso mismo y se registra con esa nota, sin imprimir otra.']);
    expect(emits()).toBe(1);
    expect(s.posted).toHaveLength(0);
  });

  test('not taken up when the mark no longer names the row (the checkout could not find the note by it)', async () => {
    await leftInFlight();
    await guardarMarca(printedCreditNoteKey('tk-1'), '');
    expect(await findReturnToResume()).toBeNull();
  });

  test('registered from what the note says, with N° 8 and without printing', async () => {
    const uuid = await leftInFlight();
    const item = await recoverEmission((await emissionOfSale(uuid)) as EmissionRow);
    const posted: ReturnTicketPayload[] = [];
    const outcome = await registerReturnFromNote(item, {}, input().till, { autorizadoPor: 'u-sup', autorizadoEl: '2026-12-18T10:00:00.000Z', cajeroId: 'u-1' },
      (p) => { posted.push(p); return registerReturn(p); });
    expect(outcome).toEqual({ ok: true, message: 'La devolución de la nota de crédito N° 8 quedó registrada con lo que dice el comprobante, sin imprimir otro.' });
    expect(posted[0]).toMatchObject({
      clientUuid: uuid, referenceTicketId: 'tk-1', items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }],
      refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 5 }], reason: 'Producto vencido en el empaque', emittedNote: { documentNumber: '8' },
    });
    expect(emits()).toBe(1);
    expect(await emissionOfSale(uuid)).toMatchObject({ status: 'done' });
    expect(await findReturnToResume()).toBeNull();
  });
});

describe('the bills of a dollar refund', () => {
  const dollars = { ...context, originalPaymentMethods: ['EFECTIVO_USD'] };
  const fiveOut = (bill: { serial?: string }) => ({ id: 1, method: 'EFECTIVO_USD', methodLabel: 'Efectivo $', amountUSD: 5, isFx: true, details: '', bills: [{ denomination: 5, ...bill }] });
  const outRows = () => select('SELECT from_bill_id, serial, chosen_by, reason, client_uuid FROM cash_bills WHERE direction = ?', ['out']);

  beforeEach(async () => {
    for (const [id, serial] of [['b-a', 'AA111'], ['b-b', 'BB222']] as const) {
      await execute(`INSERT INTO cash_bills (id, cash_session_id, currency, denomination, serial, direction, reason, created_at)
        VALUES (?, 'cs-1', 'USD', 5, ?, 'in', 'opening', '2026-12-17 12:00:00')`, [id, serial]);
    }
  });

  test.each([
    { what: 'the bill the refund names by serial leaves, not the first of its value', bill: { serial: 'BB222' }, chosen: [], left: 'b-b', by: 'sistema' },
    { what: 'one the cashier identified is marked as chosen by the cashier', bill: { serial: 'BB222' }, chosen: ['b-b'], left: 'b-b', by: 'cajero' },
    { what: 'a bill without serial takes the drawer\'s first of its value', bill: {}, chosen: [], left: 'b-a', by: 'sistema' },
  ])('$what', async ({ bill, chosen, left, by }) => {
    const s = screen();
    s.ports.drawerBills = () => billetesEnGaveta('cs-1');
    await runReturnCheckout(input({ context: dollars, payments: [fiveOut(bill)], chosenBillIds: chosen }), s.ports);
    expect(s.done).toHaveLength(1);
    expect(await outRows()).toEqual([{ from_bill_id: left, serial: left === 'b-a' ? 'AA111' : 'BB222', chosen_by: by, reason: 'return', client_uuid: s.posted[0]?.clientUuid }]);
  });
});
