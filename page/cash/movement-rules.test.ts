// The rules of a cash deposit or payout: signed amounts, the drawer's limits and the texts.
import { describe, expect, test } from 'vitest';
import { bolivarPayoutProblem, dollarPayoutProblem, movementAmounts, movementToast, reasonProblem, stockText, MOTIVO_CORTO } from './movement-rules';

describe('cash movement rules', () => {
  test.each([
    { type: 'deposit', currency: 'bs', amount: 365, rate: 36.5, want: { amountUsd: 10, amountBs: 365 } },
    { type: 'payout', currency: 'bs', amount: 100, rate: 36.5, want: { amountUsd: -2.7397, amountBs: -100 } },
    { type: 'deposit', currency: 'usd', amount: 40, rate: 36.5, want: { amountUsd: 40, amountBs: 0 } },
    { type: 'payout', currency: 'usd', amount: 20, rate: 36.5, want: { amountUsd: -20, amountBs: 0 } },
  ] as const)('$type of $amount $currency at $rate', ({ type, currency, amount, rate, want }) =>
    expect(movementAmounts(type, currency, amount, rate)).toEqual(want));

  test.each([
    { counts: { 20: 2 }, stock: { 20: 1 }, problem: 'No hay esos billetes en la gaveta: falta $20.' },
    { counts: { 50: 1, 20: 2 }, stock: { 20: 1 }, problem: 'No hay esos billetes en la gaveta: faltan $50, $20.' },
    { counts: { 20: 1, 5: '2' }, stock: { 20: 1, 5: 3 }, problem: null },
  ])('paying out $counts from $stock', ({ counts, stock, problem }) => expect(dollarPayoutProblem(counts, stock)).toBe(problem));

  test.each([
    { amountBs: 100.0005, expectedBs: 100, problem: null },
    { amountBs: 100.01, expectedBs: 100, problem: 'No puede retirar más de lo que hay en bolívares (100.00).' },
  ])('paying out Bs $amountBs of $expectedBs', ({ amountBs, expectedBs, problem }) => expect(bolivarPayoutProblem(amountBs, expectedBs)).toBe(problem));

  test('reason, toast and stock texts', () => {
    expect([reasonProblem(' ab '), reasonProblem('abc')]).toEqual([MOTIVO_CORTO, null]);
    expect(movementToast('deposit', 'CAR-CAJA-01-000003', false)).toBe('Carga encolado (CAR-CAJA-01-000003) — se sube al reconectar.');
    expect(movementToast('payout', 'RET-CAJA-01-000001', true)).toBe('Retiro de efectivo registrado (RET-CAJA-01-000001).');
    expect([stockText({ 20: 3, 5: 1 }), stockText({})]).toEqual(['3×$20 · 1×$5', 'ningún billete']);
  });
});
