// The limits a payment meets before it joins a sale, case by case.
import { expect, test } from 'vitest';
import { usdToBs } from '../model/money';
import { storeCreditLeft, validatePaymentLimits, type PaymentLimitsInput } from './payment-limits';

const base: PaymentLimitsInput = { method: 'ZELLE', amountUsd: 1, payments: [], totalUsd: 10, storeCreditUsd: 0 };
const credit6 = [{ method: 'CREDITO_FAVOR', amountUSD: 6 }];

test.each<{ name: string; input: Partial<PaymentLimitsInput>; reason: string | null }>([
  { name: 'store credit beyond what is left after an earlier redemption', input: { method: 'CREDITO_FAVOR', amountUsd: 5, payments: credit6, storeCreditUsd: 10 },
    reason: 'Ya se canjearon $6.00 de los $10.00 disponibles: quedan $4.00.' },
  { name: 'store credit beyond the whole credit', input: { method: 'CREDITO_FAVOR', amountUsd: 12, storeCreditUsd: 10, totalUsd: 20 },
    reason: 'Crédito a favor insuficiente: disponible $10.00.' },
  { name: 'store credit of a customer who has none', input: { method: 'CREDITO_FAVOR', amountUsd: 1, storeCreditUsd: 0 },
    reason: 'El cliente no tiene crédito a favor disponible.' },
  { name: 'store credit within a cent of what is left', input: { method: 'CREDITO_FAVOR', amountUsd: 4.01, payments: credit6, storeCreditUsd: 10, totalUsd: 20 }, reason: null },
  { name: 'a transfer of Bs 100.01 against 100.00 owed', input: { method: 'TRANSFERENCIA', enBolivares: { falta: 100, delPago: 100.01, conUnCentavoMenos: 100.01 } },
    reason: 'Faltan Bs 100,00 por cobrar: con este medio no se puede pagar de más ni dar vuelto.' },
  { name: 'a Zelle payment over by less than one grain', input: { method: 'ZELLE', amountUsd: 2.74,
    enBolivares: { falta: 100, delPago: usdToBs(2.74, 36.5), conUnCentavoMenos: usdToBs(2.73, 36.5) } }, reason: null },
  { name: 'any payment once nothing is owed', input: { method: 'PAGO_MOVIL', enBolivares: { falta: 0, delPago: 5, conUnCentavoMenos: 5 } },
    reason: 'El ticket ya está cubierto: no queda saldo por cobrar.' },
  { name: 'dollars over what is left, without bolivar figures', input: { method: 'ZELLE', amountUsd: 4.5, payments: [{ method: 'EFECTIVO_BS', amountUSD: 6 }] },
    reason: 'Faltan $4.00 por cobrar: con este medio no se puede pagar de más ni dar vuelto.' },
  { name: 'dollars once the ticket is covered', input: { method: 'ZELLE', amountUsd: 1, payments: [{ method: 'EFECTIVO_BS', amountUSD: 10 }] },
    reason: 'El ticket ya está cubierto: no queda saldo por cobrar.' },
  { name: 'dollar cash far over what is owed', input: { method: 'EFECTIVO_USD', amountUsd: 100, enBolivares: { falta: 100, delPago: 3650, conUnCentavoMenos: 3650 } }, reason: null },
  { name: 'a cash kind under another code', input: { method: 'CAJA_CHICA', methodKind: 'efectivo', amountUsd: 50 }, reason: null },
  { name: 'an "EFECTIVO_" code whose kind says it is not cash', input: { method: 'EFECTIVO_X', methodKind: 'otro', amountUsd: 50 },
    reason: 'Faltan $10.00 por cobrar: con este medio no se puede pagar de más ni dar vuelto.' },
])('$name', ({ input, reason }) => {
  expect(validatePaymentLimits({ ...base, ...input })).toEqual(reason === null ? { ok: true } : { ok: false, reason });
});

test('store credit left counts only redemptions and never drops below 0', () => {
  expect(storeCreditLeft([...credit6, { method: 'ZELLE', amountUSD: 3 }], 10)).toBe(4);
  expect(storeCreditLeft([{ method: 'CREDITO_FAVOR', amountUSD: 12.5 }], 10)).toBe(0);
});
