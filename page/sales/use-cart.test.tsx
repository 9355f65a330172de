// @vitest-environment jsdom
// The cart hook over a real, migrated pos.db: adds against stock with the multiplier,
// the cart kept in browser storage across a remount, and a parked sale written to
// the till's table and read back; a restored line's cap read from the till's stock.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, configure, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { execute, select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { CartCatalogProduct } from './cart-state';
import { CART_STORAGE_KEY } from './cart-storage';
import { useCart } from './use-cart';

useClientFixture();
useLocalDb();
// PIN hashing and SQLite answer slowly on a loaded machine: wait for outcomes, never time them.
configure({ asyncUtilTimeout: 10_000 });

const product: CartCatalogProduct = {
  id: 'p1', sku: '759', name: 'Gasa', shortName: null, presentation: '', price: 2, vatRate: 0, stock: 2, hasBarcode: false,
  decimales: 0, requiresRx: false, isControlled: false, isChronicUse: false, dailyDose: null,
};
const options = {
  rate: null, paymentMethods: [], igtfRate: 0.03,
  context: { branchId: 'b-1', terminalId: 't-1', cashierName: 'Ana', percibeIgtf: false, tasaReposicion: null },
};

let client: QueryClient;
beforeEach(() => {
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;

test('stock 2 asked 5 through the multiplier: 2 enter and the multiplier returns to 1; again "sin-cupo"', async () => {
  const { result } = renderHook(() => useCart(options), { wrapper });
  act(() => result.current.setMultiplier(0.5));
  expect(result.current.multiplier).toBe(1);
  act(() => result.current.setMultiplier(800));
  expect(result.current.multiplier).toBe(500);
  act(() => result.current.setMultiplier(5));
  let first: ReturnType<typeof result.current.tryAddProduct> | undefined;
  act(() => {
    first = result.current.tryAddProduct(product);
  });
  expect(first).toMatchObject({ ok: true, requested: 5, added: 2, finalQty: 2, capped: true });
  expect(result.current.multiplier).toBe(1);
  expect(result.current.totals).toMatchObject({ subtotalUSD: 4, itemCount: 2 });
  expect(result.current.isPayable).toBe(false);
  act(() => result.current.setMultiplier(3));
  let again: ReturnType<typeof result.current.tryAddProduct> | undefined;
  act(() => {
    again = result.current.tryAddProduct(product, null, null, 5);
  });
  expect(again).toMatchObject({ ok: false, reason: 'sin-cupo', current: 2 });
  expect(result.current.multiplier).toBe(1);
  let refused: boolean | undefined;
  act(() => {
    refused = result.current.addPayment('ZELLE', 0, '');
  });
  expect(refused).toBe(false);
  expect(result.current.payments).toEqual([]);
});

test('the cart survives a remount; a parked sale goes to the till\'s table and comes back', async () => {
  const first = renderHook(() => useCart(options), { wrapper });
  await waitFor(() => expect(first.result.current.suspendedReady).toBe(true));
  act(() => void first.result.current.tryAddProduct(product, null, null, 1));
  await waitFor(() => expect(JSON.parse(localStorage.getItem(CART_STORAGE_KEY) ?? '{}'))
    .toMatchObject({ schemaVersion: 2, state: { lines: [{ productId: 'p1', quantity: 1 }] } }));
  first.unmount();

  const second = renderHook(() => useCart(options), { wrapper });
  expect(second.result.current.lines.map((l) => l.quantity)).toEqual([1]);
  await waitFor(() => expect(second.result.current.suspendedReady).toBe(true));
  act(() => second.result.current.suspend('Mostrador'));
  expect(second.result.current.lines).toEqual([]);
  await waitFor(async () =>
    expect(await select('SELECT doc_ref, terminal_id, cashier_name, item_count FROM local_suspended_tickets')).toEqual([
      { doc_ref: 'Mostrador', terminal_id: 't-1', cashier_name: 'Ana', item_count: 1 }]));
  second.unmount();

  const third = renderHook(() => useCart(options), { wrapper });
  await waitFor(() => expect(third.result.current.suspendedTickets.map((t) => t.docRef)).toEqual(['Mostrador']));
  expect(third.result.current.suspendedTickets[0]?.lines[0]).toMatchObject({ productId: 'p1', quantity: 1 });
});

test('a line restored after a reload reads its product again: its cap is the branch\'s stock, not 0', async () => {
  await execute("INSERT INTO products (id, description, current_price_usd) VALUES ('p1', 'Gasa', 2)");
  await execute(`INSERT INTO inventory_lots (id, product_id, branch_id, quantity_available) VALUES
    ('l1', 'p1', 'b-1', 4), ('l2', 'p1', 'b-2', 9)`);
  const first = renderHook(() => useCart(options), { wrapper });
  act(() => void first.result.current.tryAddProduct(product, null, null, 1));
  await waitFor(() => expect(JSON.parse(localStorage.getItem(CART_STORAGE_KEY) ?? '{}'))
    .toMatchObject({ state: { lines: [{ productId: 'p1', quantity: 1 }] } }));
  first.unmount();

  const second = renderHook(() => useCart(options), { wrapper });
  expect(second.result.current.lines.map((l) => l.quantity)).toEqual([1]);
  await waitFor(() => expect(second.result.current.lineLimit('p1')).toBe(4));
  act(() => void second.result.current.increment('p1'));
  expect(second.result.current.lines[0]?.quantity).toBe(2);
});
