// The opening request built from the screen's fields: float bills found present count
// with the new ones, missing ones are named in the notes, and what stops the opening.
import { describe, expect, test } from 'vitest';
import type { PreviousFloatBill } from './float-handover';
import { BS_NEGATIVO, openingRequest, SIN_CAJERO, type OpeningForm } from './opening-request';

const bill = (id: string, denomination: number, serial: string | null, currency: 'USD' | 'EUR' = 'USD'): PreviousFloatBill =>
  ({ id, cashSessionId: 'turno-viejo', currency, denomination, serial, occurredAt: '2026-12-16T22:00:00Z' });

const form = (changes: Partial<OpeningForm> = {}): OpeningForm => ({
  terminalId: 't-1', cashierUserId: 'u-1',
  float: [bill('a', 20, 'AB100'), bill('b', 20, null), bill('c', 5, null), bill('e', 50, 'EU1', 'EUR')],
  decisions: { a: 'esta', b: 'no_esta', c: 'no_esta', e: 'esta' }, floatNote: 'El encargado los pasó a la caja fuerte',
  added: { USD: { 20: '1', 1: '3' }, EUR: {} }, bolivares: '', notes: 'Turno de la mañana', now: new Date('2026-12-17T12:00:00Z'), ...changes,
});

describe('opening request', () => {
  test('present float plus counted bills; missing float bills named after the typed notes', () => {
    expect(openingRequest(form())).toEqual({
      request: {
        terminalId: 't-1', cashierUserId: 'u-1', openingAmountUsd: 43, openingAmountBs: 0, openingAmountEur: 50,
        openingDenominations: [
          { count: 2, currency: 'USD', denomination: 20 }, { count: 3, currency: 'USD', denomination: 1 },
          { count: 1, currency: 'EUR', denomination: 50 },
        ],
        notes: 'Turno de la mañana · Faltaron del fondo anterior: $20, $5. El encargado los pasó a la caja fuerte',
        clientOpenedAt: '2026-12-17T12:00:00.000Z',
      },
    });
  });

  test.each([
    { changes: { bolivares: '-1' }, problem: BS_NEGATIVO },
    { changes: { cashierUserId: null }, problem: SIN_CAJERO },
  ])('refused: $problem', ({ changes, problem }) => expect(openingRequest(form(changes))).toEqual({ problem }));

  test('nothing missing and no notes: no notes field; bolivars as typed', () => {
    const built = openingRequest(form({ decisions: { a: 'esta', b: 'esta', c: 'esta', e: 'esta' }, notes: ' ', bolivares: '250.5' }));
    expect(built).toMatchObject({ request: { openingAmountUsd: 68, openingAmountBs: 250.5 } });
    expect('request' in built && 'notes' in built.request).toBe(false);
  });
});
