// The sales panel's rules: what is owed per method, why the dialog stays shut, the
// credit-sale limits and the main button.
import { describe, expect, test } from 'vitest';
import type { Payment } from './payment';
import {
  acceptPayment, checkCreditSale, checkoutEnabled, CREDIT_DEBT_UNKNOWN, CREDIT_LIMIT_UNKNOWN, CREDIT_LIMIT_ZERO, CREDIT_NEEDS_CUSTOMER,
  creditRefundProblem, methodRemaining, NOTHING_TO_CHARGE, NOTHING_TO_RETURN, openDialogProblem, panelAccount, REFUND_COMPLETE,
  REFUND_STORE_CREDIT_NEEDS_CUSTOMER, SALE_COVERED, type AcceptanceContext, type PanelTotals,
} from './payment-panel-rules';

const UUID = '0b7c6f0e-3f1a-4c2e-9d55-2f8a1f0c9a11';
const pay = (method: string, amountUSD: number, extra: Partial<Payment> = {}): Payment =>
  ({ id: Math.random(), method, methodLabel: method, amountUSD, isFx: false, details: '', ...extra });

describe('checkCreditSale', () => {
  const customer = { id: UUID, doc: 'V-12345678', creditLimitUsd: 100, outstandingBalanceUsd: 60 };
  test.each([
    { name: 'limit 100, debt 60, 15 unsynced refuses 30', c: customer, usd: 30, unsynced: 15,
      want: { ok: false, reason: 'Excede el crédito disponible del cliente: $25,00 (límite $100,00 − deuda $60,00 − $15,00 sin sincronizar).' } },
    { name: 'the same 25 fits', c: customer, usd: 25, unsynced: 15, want: { ok: true } },
    { name: 'nothing unsynced: no unsynced part', c: customer, usd: 41, unsynced: 0,
      want: { ok: false, reason: 'Excede el crédito disponible del cliente: $40,00 (límite $100,00 − deuda $60,00).' } },
    { name: 'no customer', c: null, usd: 1, unsynced: 0, want: { ok: false, reason: CREDIT_NEEDS_CUSTOMER } },
    { name: 'a customer not registered in this till', c: { ...customer, id: 'local-7' }, usd: 1, unsynced: 0,
      want: { ok: false, reason: 'Para vender a crédito, V-12345678 tiene que estar registrado en esta caja. Sin conexión no se encontró: cobre con otro método.' } },
    { name: 'no known limit', c: { ...customer, creditLimitUsd: undefined }, usd: 1, unsynced: 0, want: { ok: false, reason: CREDIT_LIMIT_UNKNOWN } },
    { name: 'limit 0', c: { ...customer, creditLimitUsd: 0 }, usd: 1, unsynced: 0, want: { ok: false, reason: CREDIT_LIMIT_ZERO } },
    { name: 'no known debt: accepted with a warning', c: { ...customer, outstandingBalanceUsd: null }, usd: 500, unsynced: 0,
      want: { ok: true, warning: CREDIT_DEBT_UNKNOWN } },
  ])('$name', ({ c, usd, unsynced, want }) => expect(checkCreditSale(c, usd, unsynced)).toEqual(want));
});

test('a credit refund lowers only the debt the sale left', () => {
  expect(creditRefundProblem(10, [pay('CREDITO', 5)], 12)).toBe(
    'Esta venta dejó $12,00 a crédito; contra la deuda solo se puede abonar $7,00. El resto se reembolsa como lo pagó el cliente.');
  expect(creditRefundProblem(7, [pay('CREDITO', 5)], 12)).toBeNull();
});

describe('openDialogProblem', () => {
  test.each([
    { returnMode: false, targetUsd: 0, covered: false, unscannedNames: ['Atamel'], want: 'Escanee primero las unidades de Atamel.' },
    { returnMode: false, targetUsd: 0, covered: false, unscannedNames: [], want: NOTHING_TO_CHARGE },
    { returnMode: false, targetUsd: 1.16, covered: false, unscannedNames: ['Gasa'], want: 'Escanee primero las unidades de Gasa.' },
    { returnMode: false, targetUsd: 1.16, covered: true, unscannedNames: ['Gasa'], want: 'Escanee primero las unidades de Gasa.' },
    { returnMode: false, targetUsd: 5, covered: true, unscannedNames: [], want: SALE_COVERED },
    { returnMode: false, targetUsd: 5, covered: false, unscannedNames: [], want: null },
    { returnMode: true, targetUsd: 0, covered: false, unscannedNames: [], want: NOTHING_TO_RETURN },
    { returnMode: true, targetUsd: 5, covered: true, unscannedNames: [], want: REFUND_COMPLETE },
  ])('return $returnMode, target $targetUsd, covered $covered', ({ want, ...input }) => expect(openDialogProblem(input)).toBe(want));
});

describe('what is owed', () => {
  const totals: PanelTotals = {
    totalUSD: 2.74, totalBs: 100, subtotalBs: 100, remainingUSD: 2.74, percibeIgtf: true, igtfRate: 0.03,
    redondeoBs: null, sePasaBs: null, reposicion: null,
  };
  const methods = [
    { code: 'EFECTIVO_BS', label: 'Efectivo (Bs)', isFx: false, currency: 'VES', kind: 'efectivo' },
    { code: 'ZELLE', label: 'Zelle', isFx: true, currency: 'USD', kind: 'otro' },
  ];
  const input = { totals, payments: [], rate: 36.5, returnMode: false, methods };
  const account = panelAccount(input);

  test('a bolivar method owes the document; a foreign one also its own IGTF', () => {
    expect(account).toEqual({ targetUsd: 2.74, remainingUsd: 2.74, remainingBs: 100, covered: false });
    expect(methodRemaining('EFECTIVO_BS', account, input)).toEqual({ remainingUsd: 2.74, remainingBs: 100, withIgtf: false });
    expect(methodRemaining('ZELLE', account, input)).toEqual({ remainingUsd: 2.74, remainingBs: 103, withIgtf: true });
  });

  test('a replacement-rate pricing gives foreign money its own dollars', () => {
    const priced = { ...input, totals: { ...totals, reposicion: { tasa: 40, usdEnDivisa: 2.6, usdSinIgtf: 2.52 } } };
    expect(methodRemaining('ZELLE', account, priced)).toMatchObject({ remainingUsd: 2.6, remainingBs: 94.9 });
    expect(methodRemaining('CREDITO_FAVOR', account, priced)).toMatchObject({ remainingUsd: 2.52, remainingBs: 91.98 });
    expect(methodRemaining('EFECTIVO_BS', account, priced)).toMatchObject({ remainingBs: 100 });
  });
});

describe('checkoutEnabled', () => {
  const account = { targetUsd: 10, remainingUsd: 0, remainingBs: 0, covered: true };
  const sale = {
    processing: false, returnMode: false, hasCustomer: true, isPayable: true, changeReady: true, hasLines: true,
    payments: [pay('EFECTIVO_BS', 10)], account,
  };
  test.each([
    { name: 'a payable sale with a customer', change: {}, enabled: true },
    { name: 'while processing', change: { processing: true }, enabled: false },
    { name: 'without a customer', change: { hasCustomer: false }, enabled: false },
    { name: 'not payable', change: { isPayable: false }, enabled: false },
    { name: 'a change plan not ready', change: { changeReady: false }, enabled: false },
    { name: 'a covered return', change: { returnMode: true, hasCustomer: false, isPayable: false }, enabled: true },
    { name: 'a return without refunds', change: { returnMode: true, payments: [] }, enabled: false },
    { name: 'a return not covered', change: { returnMode: true, account: { ...account, covered: false } }, enabled: false },
    { name: 'refunds a cent over', change: { returnMode: true, payments: [pay('EFECTIVO_BS', 10.01)] }, enabled: false },
    { name: 'nothing returned', change: { returnMode: true, hasLines: false }, enabled: false },
  ])('$name', ({ change, enabled }) => expect(checkoutEnabled({ ...sale, ...change })).toBe(enabled));
});

describe('acceptPayment', () => {
  const totals: PanelTotals = {
    totalUSD: 2.74, totalBs: 100, subtotalBs: 100, remainingUSD: 2.74, percibeIgtf: false, igtfRate: 0.03,
    redondeoBs: null, sePasaBs: null, reposicion: null,
  };
  const methods = [
    { code: 'TRANSFERENCIA', label: 'Transferencia', isFx: false, currency: 'VES', kind: 'transferencia' },
    { code: 'ZELLE', label: 'Zelle', isFx: true, currency: 'USD', kind: 'otro' },
    { code: 'CREDITO', label: 'Crédito', isFx: false, currency: 'USD', kind: 'credito' },
  ];
  const base = { totals, payments: [], rate: 36.5, returnMode: false, methods };
  const ctx: AcceptanceContext = {
    ...base, account: panelAccount(base), storeCreditUsd: 0, unsyncedCreditUsd: 0,
    customer: { id: UUID, doc: 'V-1', creditLimitUsd: 100, outstandingBalanceUsd: 0, creditDays: 30 },
  };
  test.each([
    { name: 'a transfer of 100.01 Bs against 100.00', method: 'TRANSFERENCIA', usd: 2.74, extras: { enteredBs: 100.01 },
      want: { ok: false, reason: 'Faltan Bs 100,00 por cobrar: con este medio no se puede pagar de más ni dar vuelto.' } },
    { name: 'a Zelle passing by less than one cent of its currency', method: 'ZELLE', usd: 2.74, extras: {},
      want: { ok: true, details: 'Zelle' } },
    { name: 'a Zelle a full cent over', method: 'ZELLE', usd: 2.75, extras: {}, want: { ok: false } },
    { name: 'a charged card joins even past what is owed', method: 'TRANSFERENCIA', usd: 3, extras: { terminalChargeId: 'c1', terminalChargeBs: 109.5 },
      want: { ok: true } },
    { name: 'a bank-validated transfer of 100.01 Bs against 100.00 joins', method: 'TRANSFERENCIA', usd: 2.74, extras: { enteredBs: 100.01, paymentValidationId: 'v-1' },
      want: { ok: true } },
  ])('$name', ({ method, usd, extras, want }) => expect(acceptPayment(ctx, method, usd, 'Zelle', extras)).toMatchObject(want));

  test('a credit payment carries its due date by the Caracas day', () => {
    const verdict = acceptPayment(ctx, 'CREDITO', 2.74, '$2,74', undefined);
    expect(verdict).toMatchObject({ ok: true });
    expect(verdict.ok && verdict.details).toMatch(/^\$2,74 · vence el \d{2}\/\d{2}\/\d{4}$/);
  });

  test('a refund to store credit needs a registered customer', () =>
    expect(acceptPayment({ ...ctx, returnMode: true }, 'CREDITO_FAVOR', 1, 'x', undefined))
      .toEqual({ ok: false, reason: REFUND_STORE_CREDIT_NEEDS_CUSTOMER }));
});
