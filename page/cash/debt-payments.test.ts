// Debt payments over a real pos.db and the back-end simulator on loopback: the dollars each
// payment applies, the drawer's ledger entries (change, bolivar cash, store credit), the
// queue when the back end cannot be reached or its answer is lost, a stop half-way, the
// balance with what the till has not uploaded, and the receipts' rows.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { upsertLocalCustomers } from '../local-db/customers';
import { select } from '../local-db/db';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { enqueuePendingCashOp, upsertLocalCashSession } from '../local-db/shifts';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';
import { computePaymentCoverage, toCoveragePayments } from '../payments/igtf-coverage';
import type { Payment } from '../payments/payment';
import { resetConnectivityForTests } from '../sync/connectivity';
import { syncPendingTickets } from '../sync/upload-pass';
import {
  amountAboveDebt, customerDebtBalance, debtDocumentBs, debtPaymentPortion, receivablePaymentMutation, registerDebtPayments, type DebtRegistration,
} from './debt-payments';
import { debtReceipt, debtStopMessage, printDebtPapers, wrapReceiptRow } from './debt-receipts';
import { installBridgeStandIn } from '../platform/testing/bridge-stand-in';
import { readable } from '../receipts/testing/paper';
import { resetThermalSettingsForTests, THERMAL_SETTINGS_FILE } from '../receipts/settings';

const RATE = 36.5;
const day = new Date(Date.now() - 4 * 3600_000).toISOString().slice(0, 10);
const DEBTOR = { id: 'c-9', documentType: 'V', documentNumber: '20111222', fullName: 'Carlos Marcano', customerType: 'frecuente', isActive: true };
const fx = useClientFixture(() => testSeed({
  customers: [{ ...DEBTOR, debts: [{ id: 'd-1', documentNumber: '00000311', issuedOn: day, amountUsd: 100, rate: RATE, invoiced: true }] }],
  rates: [{ rate: RATE, effectiveDate: day, source: 'BCV' }],
}));
useLocalDb();

const METHODS = [
  { code: 'ZELLE', currency: 'USD', kind: 'transferencia' },
  { code: 'EFECTIVO_USD', currency: 'USD', kind: 'efectivo' },
  { code: 'EFECTIVO_BS', currency: 'VES', kind: 'efectivo' },
  { code: 'CREDITO_FAVOR', currency: 'USD', kind: 'credito' },
];
const isCash = (m: string) => m.startsWith('EFECTIVO_');

beforeEach(async () => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await upsertLocalCashSession({
    id: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: '2026-12-17 12:00:00', closedAt: null,
    openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {},
  });
});

let n = 0;
const pay = (method: string, amountUSD: number, extra: Partial<Payment> = {}): Payment => ({
  id: ++n, method, methodLabel: method, amountUSD, isFx: method === 'ZELLE' || method === 'EFECTIVO_USD', details: '', ...extra,
});

/** Registers the payments for a debt payment of `amountUsd` in a branch that collects IGTF at 3 %. */
function registration(amountUsd: number, payments: Payment[], debtUsd = 100): DebtRegistration {
  const documentBs = debtDocumentBs(amountUsd, debtUsd, RATE, null);
  const coverage = computePaymentCoverage(documentBs, 'por_pago', toCoveragePayments(payments, METHODS), RATE, true, 0.03);
  return {
    customer: { id: 'c-9', document: 'V-20111222', name: 'Carlos Marcano' }, payments, coverage, rate: RATE, igtf: { charges: true, rate: 0.03 },
    debtUsd, cashSessionId: 'cs-1', branchId: TEST_BRANCH, terminalId: TEST_TERMINAL, cashierUserId: 'u-1', isCash,
  };
}

const ledger = () => select<{ id: string; amount_usd: number; amount_bs: number }>('SELECT id, amount_usd, amount_bs FROM cash_ledger ORDER BY rowid');
const records = async () => (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>;
const queuedOps = () => select<{ client_uuid: string; op_type: string; payload_json: string }>('SELECT client_uuid, op_type, payload_json FROM pending_cash_ops');

describe('what each payment applies', () => {
  test('$100.00 at 36.5 paid with Zelle $103.00: share 3650.00, IGTF 109.50, $100.00 applied', async () => {
    const r = registration(100, [pay('ZELLE', 103)]);
    expect(r.coverage.porciones).toEqual([{ documentoBs: 3650, igtfBs: 109.5, vueltoBs: 0 }]);
    expect(debtPaymentPortion({ payment: r.payments[0]!, cash: false, shareBs: 3650, igtfBs: 109.5, paymentBs: 3759.5, rate: RATE, debtLeftUsd: 100 }))
      .toEqual({ appliedUsd: 100, igtfUsd: 3 });
    const done = await registerDebtPayments(r);
    expect(done.stop).toBeNull();
    expect(done.registered[0]?.answer).toMatchObject({ appliedUsd: 100, remainingBalanceUsd: 0, comprobanteIgtf: expect.objectContaining({ igtfBs: 109.5 }) });
    expect((await records()).receivablePayments?.[0]).toMatchObject({ amountBs: 3650, amountUsd: 100, igtfRate: 0.03, enDivisa: true, enLinea: true });
  });

  test.each([
    { typed: 100.002, above: true },
    { typed: 100.0005, above: false },
  ])('typed $typed on a debt of 100 dollars: above the debt $above', ({ typed, above }) => {
    expect(amountAboveDebt(typed, 100)).toBe(above);
    expect(debtDocumentBs(typed, 100, RATE, null) > 0).toBe(!above);
  });
});

describe('the drawer', () => {
  test('$10 paid with a $20 bill where IGTF applies: the ledger gets $20 and the change as negative bolivars', async () => {
    const done = await registerDebtPayments(registration(10, [pay('EFECTIVO_USD', 20, { bills: [{ denomination: 20, serial: 'AB123' }] })]));
    const uuid = done.registered[0]?.answer.clientUuid;
    expect(await ledger()).toEqual([
      { id: uuid, amount_usd: 20, amount_bs: 0 },
      { id: `${uuid}:vuelto`, amount_usd: -9.7, amount_bs: -354.05 },
    ]);
    expect(await select("SELECT denomination, direction, reason, notes FROM cash_bills")).toEqual([
      { denomination: 20, direction: 'in', reason: 'debt_payment', notes: 'Abono a deuda' },
    ]);
  });

  test('Bs 400.00 in cash on a $10 payment: one entry of 365.00 and no change entry', async () => {
    await registerDebtPayments(registration(10, [pay('EFECTIVO_BS', roundTo4(400 / RATE), { enteredBs: 400 })]));
    expect((await ledger()).map((e) => e.amount_bs)).toEqual([365]);
  });

  test('store credit applies to the debt and writes no ledger entry', async () => {
    const done = await registerDebtPayments(registration(10, [pay('CREDITO_FAVOR', 10)]));
    expect(done.registered[0]?.appliedUsd).toBe(10);
    expect(await ledger()).toEqual([]);
  });
});

describe('when the back end does not answer', () => {
  test('offline with IGTF: the ledger holds the expected IGTF, the payment is queued and the receipt says what is pending', async () => {
    await fx.sim.arm({ route: 'POST /v1/accounts-receivable/pos-payment', status: 503 });
    const done = await registerDebtPayments(registration(100, [pay('ZELLE', 103)]));
    const [entry] = await ledger();
    expect(entry).toMatchObject({ amount_usd: 103, amount_bs: 0 });
    const [op] = await queuedOps();
    expect(op).toMatchObject({ op_type: 'receivable_payment', client_uuid: entry?.id });
    expect(JSON.parse(op?.payload_json ?? '{}')).toMatchObject({ customerId: 'c-9', amountUsd: 100, amountBs: 3650, igtfRate: 0.03, clientUuid: entry?.id });
    expect(done.registered[0]?.answer).toMatchObject({ offline: true, igtf: { igtfBs: 109.5 } });
    const slip = debtReceipt({
      customerName: 'Carlos Marcano', customerDocument: 'V-20111222', at: new Date(), payments: [{ label: 'Zelle', amountUsd: 103 }],
      igtfBs: 109.5, igtfUsd: 3, igtfRate: 0.03, changeBs: 0, appliedUsd: 100, rate: RATE, remainingUsd: null, queuedWithIgtf: true,
    });
    expect(slip.notes).toEqual([
      'Saldo restante: pendiente de confirmar con el servidor.',
      'Este comprobante no es una factura.',
      'Si la deuda es de una factura emitida, el comprobante de percepción del IGTF se emite al sincronizar este abono. Reimprímalo desde el administrativo, en "Percepción del IGTF".',
    ]);
    expect(slip.rows).toContainEqual({ label: 'IGTF percibido (3 %)', value: 'Bs. 109,50 ($3,00)' });
  });

  test('a live post whose answer is lost is queued under the key it carried: the debt is paid once', async () => {
    await fx.sim.arm({ route: 'POST /v1/accounts-receivable/pos-payment', dropAfter: true, times: 1 });
    const answer = await receivablePaymentMutation({ request: {
      amountBs: 365, amountUsd: 10, branchId: TEST_BRANCH, cashierUserId: 'u-1', cashSessionId: 'cs-1', customerId: 'c-9',
      exchangeRate: RATE, paymentMethod: 'EFECTIVO_BS', enDivisa: false,
    } });
    expect(answer.offline).toBe(true);
    const [sent] = (await fx.sim.requests()).filter((r) => r.path.endsWith('/pos-payment'));
    expect(sent?.idempotencyKey).toBe(answer.clientUuid);
    expect((await queuedOps()).map((o) => o.client_uuid)).toEqual([answer.clientUuid]);
    await syncPendingTickets();
    expect((await records()).receivablePayments).toHaveLength(1);
    expect((await customerDebtBalance('c-9')).balanceUsd).toBe(90);
  });
});

test('the second of two payments refused: the first stands, its receipt prints, and the stop says so', async () => {
  fx.stores.saved.set(THERMAL_SETTINGS_FILE, { enabled: true, mode: 'network', target: '127.0.0.1:9100' });
  resetThermalSettingsForTests();
  const bridge = installBridgeStandIn(() => 'ok');
  await fx.sim.arm({ route: 'POST /v1/accounts-receivable/pos-payment', status: 422, body: { message: 'Referencia repetida.' }, bodyIncludes: 'ZELLE' });
  const done = await registerDebtPayments(registration(20, [pay('EFECTIVO_BS', roundTo4(365 / RATE), { enteredBs: 365 }), pay('ZELLE', 10.3)]));
  expect(done.registered).toHaveLength(1);
  expect(debtStopMessage(done.stop ?? '', done.registered.length))
    .toBe('No se pudo registrar el pago con ZELLE: Referencia repetida. Los 1 pago(s) anteriores sí quedaron registrados.');
  expect((await records()).receivablePayments).toHaveLength(1);
  const receipt = debtReceipt({
    customerName: 'Carlos Marcano', customerDocument: 'V-20111222', at: new Date(),
    payments: done.registered.map((r) => ({ label: 'Efectivo Bs', amountUsd: r.appliedUsd })), igtfBs: 0, igtfUsd: 0, igtfRate: 0.03, changeBs: 0,
    appliedUsd: done.registered[0]?.appliedUsd ?? 0, rate: RATE, remainingUsd: done.registered[0]?.answer.remainingBalanceUsd ?? null, queuedWithIgtf: false,
  });
  expect(await printDebtPapers(receipt, [])).toEqual([]);
  const paper = bridge.calls.filter((c) => c.cmd === 'raw_print').map((c) => readable(c.args.data as number[]).join('\n'));
  expect(paper).toHaveLength(1);
  expect(paper[0]).toMatch(/RECIBO DE ABONO[\s\S]*Efectivo Bs \$10,00[\s\S]*Saldo restante: \$90,00\./);
  resetThermalSettingsForTests();
});

describe('customerDebtBalance', () => {
  beforeEach(async () => {
    await upsertLocalCustomers([{ id: 'c-9', fullName: 'Carlos Marcano', outstandingBalanceUsd: 60 }]);
    await enqueuePendingTicket({
      clientUuid: 'v-1', cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: 'c-9', exchangeRateUsdBs: RATE,
      payload: bareSale('v-1', { customerId: 'c-9', payments: [{ paymentMethod: 'CREDITO', amountUsd: 15, amountBs: 547.5 }] }),
    });
    await enqueuePendingCashOp({ clientUuid: 'ab-1', opType: 'receivable_payment', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, localSessionId: 'cs-1',
      payload: { customerId: 'c-9', paymentMethod: 'EFECTIVO_BS', amountUsd: 5 } });
  });

  test("the server's balance plus what the till has not uploaded: 100 + 15 - 5 = 110", async () => {
    expect(await customerDebtBalance('c-9')).toEqual({ balanceUsd: 110, balanceBs: 3650, exchangeRate: RATE, offline: true });
  });

  test('without the back end, the local balance corrected the same way: 60 + 10 = 70', async () => {
    await fx.sim.arm({ route: 'GET /v1/accounts-receivable/balance', status: 503 });
    expect(await customerDebtBalance('c-9')).toEqual({ balanceUsd: 70, balanceBs: 0, exchangeRate: 0, offline: true });
  });
});

test.each([
  { label: 'Cliente', value: 'Carlos Marcano', rows: [['Cliente', 'Carlos Marcano']] },
  { label: 'Agente', value: 'Farmacias Quorvane del Centro Comercial Los Samanes, C.A.', rows: [
    ['Agente', 'Farmacias Quorvane del Centro'], ['', 'Comercial Los Samanes, C.A.'],
  ] },
  { label: 'Referencia larga de la transferencia', value: 'ABCDEFGHIJKLMNOPQRST', rows: [['Referencia larga de la transferencia', 'ABCDEFGH'], ['', 'IJKLMNOP'], ['', 'QRST']] },
])('wrapReceiptRow wraps $label at blanks and cuts long words', ({ label, value, rows }) => {
  expect(wrapReceiptRow(label, value)).toEqual(rows.map(([l, v]) => ({ label: l, value: v })));
});

function roundTo4(x: number) {
  return Math.round(x * 10_000) / 10_000;
}
