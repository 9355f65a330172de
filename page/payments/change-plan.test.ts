// The change plan: the bills and the rounded bolivar rest, when the plan may close a sale,
// and the credit due date by the Caracas day.
import { describe, expect, test } from 'vitest';
import {
  changePlanReady, computeChange, creditDueDate, largestChangeBills, largestReachableChange, type ChangeReadiness, type RestMethod,
} from './change-plan';

describe('computeChange', () => {
  test.each([
    { name: '2.5 at 40 with 2 dollars asked', args: [2.5, 40, { policy: 'store', minBs: 1 }, 2] as const,
      plan: { usdGiven: 2, restUsd: 0.5, owedBs: 100, bsRemainderExact: 20, givenBs: 20, roundingBs: 0, maxUsdGivable: 2 } },
    { name: '0.37 at 36.5, store keeps the bolivars below 5', args: [0.37, 36.5, { policy: 'store', minBs: 5 }, 0] as const,
      plan: { usdGiven: 0, owedBs: 13.51, bsRemainderExact: 13.51, givenBs: 10, roundingBs: 3.51 } },
    { name: '0.37 at 36.5, customer gets the next 5', args: [0.37, 36.5, { policy: 'customer', minBs: 5 }, 0] as const,
      plan: { givenBs: 15, roundingBs: -1.49 } },
    { name: '0.37 at 36.5, nearest 5', args: [0.37, 36.5, { policy: 'nearest', minBs: 5 }, 0] as const,
      plan: { givenBs: 15, roundingBs: -1.49 } },
    { name: 'a rest by mobile payment goes exact', args: [0.37, 36.5, { policy: 'store', minBs: 5 }, 0, 'PAGO_MOVIL'] as const,
      plan: { givenBs: 13.51, roundingBs: 0, restMethod: 'PAGO_MOVIL' } },
    { name: 'dollars asked above the change are capped', args: [3.2, 40, { policy: 'store', minBs: 1 }, 10] as const,
      plan: { usdGiven: 3, maxUsdGivable: 3, restUsd: 0.2, bsRemainderExact: 8, givenBs: 8 } },
    { name: 'the exact bolivars owed win over dollars at the rate', args: [1, 36.5, { policy: 'store', minBs: 1 }, 0, 'EFECTIVO_BS', 36.52] as const,
      plan: { owedBs: 36.52, givenBs: 36, roundingBs: 0.52 } },
    { name: 'no rate: nothing to hand out', args: [2, 0, { policy: 'store', minBs: 1 }, 2] as const,
      plan: { changeUsd: 2, usdGiven: 0, owedBs: 0, givenBs: 0 } },
  ])('$name', ({ args, plan }) => {
    const [changeUsd, rate, policy, usdAsked, restMethod, owedBsExact] = args as unknown as
      [number, number, { policy: 'store' | 'customer' | 'nearest'; minBs: number }, number, RestMethod | undefined, number | undefined];
    expect(computeChange(changeUsd, rate, policy, usdAsked, restMethod, owedBsExact)).toMatchObject(plan);
  });
});

describe('changePlanReady', () => {
  const ready: ChangeReadiness = {
    usdGiven: 2, restMethod: 'EFECTIVO_BS', restReference: '', availableUsd: 10, hasCustomer: true, plan: { restUsd: 0.5 },
  };
  test.each([
    { name: 'bolivar cash within the drawer', change: {}, ok: true },
    { name: 'more dollars than the drawer holds', change: { usdGiven: 3, availableUsd: 2.98 }, ok: false },
    { name: 'dollars unknown in the drawer do not stop it', change: { availableUsd: null }, ok: true },
    { name: 'a transfer rest without reference', change: { restMethod: 'TRANSFERENCIA' }, ok: false },
    { name: 'a mobile-payment rest with its reference', change: { restMethod: 'PAGO_MOVIL', restReference: '12345678' }, ok: true },
    { name: 'a rest through the provider needs no reference', change: { restMethod: 'PAGO_MOVIL', vueltoProveedor: { mode: 'proveedor', problema: null } }, ok: true },
    { name: 'a rest through the provider with a problem', change: { restMethod: 'PAGO_MOVIL', vueltoProveedor: { mode: 'proveedor', problema: 'Falta el teléfono.' } }, ok: false },
    { name: 'store credit without customer', change: { restMethod: 'CREDITO_FAVOR', hasCustomer: false }, ok: false },
    { name: 'no rest left: the method does not matter', change: { restMethod: 'TRANSFERENCIA', plan: { restUsd: 0 } }, ok: true },
  ] as { name: string; change: Partial<ChangeReadiness>; ok: boolean }[])('$name', ({ change, ok }) =>
    expect(changePlanReady({ ...ready, ...change })).toBe(ok));
});

describe('dollar change from the drawer', () => {
  test('a drawer holding only 2-dollar bills offers no dollar change', () => {
    expect(largestReachableChange(7, { 2: 10 })).toBe(0);
    expect(largestChangeBills(7, { 2: 10 })).toEqual({});
  });
  test('largest bills first, as many as the drawer holds', () => {
    expect(largestReachableChange(38, { 20: 1, 10: 1, 5: 3, 1: 2 })).toBe(37);
    expect(largestChangeBills(38, { 20: 1, 10: 1, 5: 3, 1: 2 })).toEqual({ 20: 1, 10: 1, 5: 1, 1: 2 });
  });
});

describe('creditDueDate', () => {
  // 02:30 UTC on 1 March is still 28 February in Caracas (UTC-4).
  const lateEvening = new Date('2027-03-01T02:30:00Z');
  test.each(['UTC', 'Asia/Tokyo', 'America/Caracas'])('by the Caracas day under TZ=%s', (zone) => {
    const before = process.env.TZ;
    process.env.TZ = zone;
    try {
      expect(creditDueDate(30, lateEvening)).toBe('30/03/2027');
      expect(creditDueDate(0, lateEvening)).toBe('28/02/2027');
    } finally {
      process.env.TZ = before;
    }
  });
});
