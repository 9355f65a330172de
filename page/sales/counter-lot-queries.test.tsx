// @vitest-environment jsdom
// The lot queries of the sales screen over real SQLite and the back-end simulator: the plan
// of each cart line follows its quantity and the latest stock; a posted sale shows the lots
// the back end recorded, or the fallback when it cannot say.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { createElement, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { execute } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import type { SeedLot } from '../../simulators/backend/state';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import type { LotLine, LotPlan } from './counter-lots';
import { useLotesAEntregar, useLotesDeLaVenta } from './counter-queries';
import { forgetPullTimes } from './freshness';

useLocalDb();
const client = useClientFixture();

beforeEach(() => {
  resetConnectivityForTests();
  forgetPullTimes();
});
afterEach(() => cleanup());

function wrapper() {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return ({ children }: { children: ReactNode }) => createElement(QueryClientProvider, { client: queryClient }, children);
}

describe('lots to hand over for the cart', () => {
  test('offline, each line is planned over the local lots, and a new quantity is a new plan', async () => {
    await execute(`INSERT INTO products (id, description) VALUES ('a', 'A'), ('b', 'B')`);
    await execute(`INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date, quantity_available) VALUES
      ('a1', 'a', ?, 'A1', '2098-01-01', 3), ('b1', 'b', ?, NULL, NULL, 1)`, [TEST_BRANCH, TEST_BRANCH]);
    setConnectivityOffline();
    const { result, rerender } = renderHook(({ lines }: { lines: LotLine[] }) => useLotesAEntregar(lines, TEST_BRANCH), {
      wrapper: wrapper(), initialProps: { lines: [{ productId: 'a', quantity: 2 }, { productId: 'b', quantity: 2 }] },
    });
    await waitFor(() => expect(Object.keys(result.current)).toHaveLength(2));
    expect(result.current).toEqual({
      a: { lotes: [{ lote: 'A1', vence: '2098-01-01', cantidad: 2 }], falta: 0 },
      b: { lotes: [{ lote: 'Sin número', vence: null, cantidad: 1 }], falta: 1 },
    });
    rerender({ lines: [{ productId: 'a', quantity: 4 }] });
    await waitFor(() => expect(result.current.a?.falta).toBe(1));
    expect((await client.sim.requests()).filter((r) => r.path === '/v1/inventory/stock-fefo')).toEqual([]);
  });
});

describe('lots of a posted sale', () => {
  const lot = (id: string, quantity: number, expiresOn: string): SeedLot =>
    ({ id, productId: 'p', branchId: TEST_BRANCH, lotNumber: id.toUpperCase(), expiresOn, quantity });
  const FALLBACK: Record<string, LotPlan> = { p: { lotes: [], falta: 9 } };

  test('the back end\'s lots per line, with what they do not cover', async () => {
    await client.sim.control('POST', '/seed', { lots: [lot('x2', 5, '2099-12-31'), lot('x1', 2, '2098-03-01')] });
    await client.sim.control('POST', '/records/sales', { id: 'sale-1', items: [{ productId: 'p', quantity: 3 }] });
    const { result } = renderHook(() => useLotesDeLaVenta('sale-1', [{ productId: 'p', quantity: 4 }], FALLBACK), { wrapper: wrapper() });
    expect(result.current).toEqual({});
    await waitFor(() => expect(result.current.p).toBeDefined());
    expect(result.current).toEqual({
      p: { lotes: [{ lote: 'X1', vence: '2098-03-01', cantidad: 2 }, { lote: 'X2', vence: null, cantidad: 1 }], falta: 1 },
    });
  });

  test.each([
    { name: 'a failed request gives the fallback', ticket: 'unknown', enabled: true, fallback: FALLBACK, want: FALLBACK },
    { name: 'disabled gives the fallback', ticket: 'sale-1', enabled: false, fallback: FALLBACK, want: FALLBACK },
    { name: 'without a fallback, an empty map', ticket: 'unknown', enabled: true, fallback: undefined, want: {} },
  ])('$name', async ({ ticket, enabled, fallback, want }) => {
    const { result } = renderHook(() => useLotesDeLaVenta(ticket, [{ productId: 'p', quantity: 1 }], fallback, enabled), { wrapper: wrapper() });
    await waitFor(async () => expect((await client.sim.requests()).length).toBe(enabled ? 1 : 0));
    await waitFor(() => expect(result.current).toEqual(want));
  });
});
