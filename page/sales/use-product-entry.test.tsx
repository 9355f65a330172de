// @vitest-environment jsdom
// Product entry over a real, migrated pos.db and the back-end simulator: a sold-out
// pick online reports the lost sale and offers no override; a scan beyond the
// prescription's allowance warns of the prescription, even offline; offline a sold-out
// pick opens the override and, once the supervisor's PIN is accepted, the line enters.
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import bcrypt from 'bcryptjs';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { execute } from '../local-db/db';
import { upsertLocalSupervisors } from '../local-db/staff';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { queryClient } from '../shell/query-client';
import { ToastArea } from '../shell/toast-area';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import { toCartProduct } from './cart-product';
import { findLocalProductByBarcode } from '../local-db/catalogue';
import { useCart } from './use-cart';
import { useProductEntry } from './use-product-entry';

const client = useClientFixture();
useLocalDb();
// PIN hashing and SQLite answer slowly on a loaded machine: wait for outcomes, never time them.
configure({ asyncUtilTimeout: 10_000 });

const options = {
  rate: null, paymentMethods: [], igtfRate: 0.03,
  context: { branchId: 'b-1', terminalId: 't-1', cashierName: 'Ana', percibeIgtf: false, tasaReposicion: null },
};
let hooks: { cart: ReturnType<typeof useCart>; entry: ReturnType<typeof useProductEntry> };

function Counter() {
  const cart = useCart(options);
  const entry = useProductEntry({
    cart, branchId: 'b-1', branchName: 'Centro', terminalId: 't-1', cashSessionId: null, cashierId: 'u-1', rate: null, searchResults: [],
  });
  hooks = { cart, entry };
  return <>{entry.dialogs}</>;
}

async function mount() {
  render(<QueryClientProvider client={queryClient}><ToastArea /><Counter /></QueryClientProvider>);
  await waitFor(() => expect(hooks.cart.suspendedReady).toBe(true));
}

beforeEach(async () => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await execute(`INSERT INTO products (id, description, tax_type, current_price_usd) VALUES ('gasa', 'Gasa', 'general', 2), ('amoxi', 'Amoxicilina', 'exento', 5)`);
  await execute(`INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES ('b1', 'gasa', '7590001', 1), ('b2', 'amoxi', '7590002', 1)`);
  await execute(`INSERT INTO inventory_lots (id, product_id, branch_id, quantity_available) VALUES ('l1', 'amoxi', 'b-1', 10)`);
  await execute(`INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at) VALUES ('products', ?), ('inventory_lots', ?), ('promotions', ?)`,
    Array(3).fill(new Date().toISOString()));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  queryClient.clear();
});

const product = async (code: string) => toCartProduct((await findLocalProductByBarcode(code, 'b-1'))!);

test('online, a sold-out pick shows why, reports the lost sale and offers no override', async () => {
  await mount();
  const gasa = await product('7590001');
  await act(async () => void (await hooks.entry.handlePickProduct('gasa', gasa, { quantity: 3 })));
  expect(await screen.findByText('Gasa sin stock · 0 lotes con stock disponible en Centro.')).toBeTruthy();
  expect(screen.queryByRole('dialog', { name: 'Vender sin stock registrado' })).toBeNull();
  await waitFor(async () => {
    const records = (await client.sim.control('GET', '/records')) as { lostSales?: Record<string, unknown>[] };
    expect(records.lostSales).toEqual([expect.objectContaining({
      productId: 'gasa', requestedQuantity: 3, availableQuantity: 0, unitPriceUsd: 2, source: 'pos_out_of_stock', branchId: 'b-1', userId: 'u-1' })]);
  });
});

test('a scan beyond a prescription of 2 warns of the prescription and offers no override, even offline', async () => {
  await mount();
  const amoxi = await product('7590002');
  // Two scanned units under a prescription that allows 2.
  act(() => void hooks.cart.tryAddProduct(amoxi, 'rx-item', 2, 1, null, { scanned: true }));
  act(() => void hooks.cart.tryAddProduct(amoxi, 'rx-item', 2, 1, null, { scanned: true }));
  expect(hooks.cart.lines[0]?.quantity).toBe(2);
  setConnectivityOffline();
  await act(async () => hooks.entry.handleScannedCode(' 7590002 '));
  expect(await screen.findByText('El récipe sólo autoriza 2 unidad(es) de Amoxicilina.')).toBeTruthy();
  expect(screen.queryByRole('dialog', { name: 'Vender sin stock registrado' })).toBeNull();
  expect(hooks.cart.lines[0]?.quantity).toBe(2);
});

test('offline, a sold-out pick opens the override; after the PIN the pick is retried with the requested units', async () => {
  await upsertLocalSupervisors([{ id: 's-1', fullName: 'Sup', pinHash: bcrypt.hashSync('2468', 4), permissions: ['pos.discount.override'] }]);
  await mount();
  setConnectivityOffline();
  // Picked from the catalogue (not a product that must be scanned): the units count at once.
  const gasa = { ...(await product('7590001')), hasBarcode: false };
  await act(async () => void (await hooks.entry.handlePickProduct('gasa', gasa, { quantity: 3 })));
  const dialog = await screen.findByRole('dialog', { name: 'Vender sin stock registrado' });
  expect(dialog.textContent).toContain('Nadie verificó físicamente esta cantidad');
  expect(dialog.textContent).toContain('Registrado en esta caja: 0 · se están pidiendo 3.');
  fireEvent.click(screen.getByRole('button', { name: 'Pedir autorización' }));
  expect(await screen.findByText('Explique por qué se vende sin respaldo del conteo.')).toBeTruthy();
  fireEvent.change(screen.getByLabelText('Motivo'), { target: { value: 'Caja recién llegada' } });
  fireEvent.click(screen.getByRole('button', { name: 'Pedir autorización' }));
  fireEvent.change(await screen.findByLabelText('PIN'), { target: { value: '2468' } });
  fireEvent.click(screen.getByRole('button', { name: 'Autorizar' }));
  await waitFor(() => expect(hooks.cart.lines[0]).toMatchObject({
    productId: 'gasa', quantity: 3, quantityAuthorizedByUserId: 's-1', quantityReason: 'Sin stock registrado: Caja recién llegada' }));
  expect(await screen.findByText('Gasa: se vende sin stock registrado. Queda anotado quién autorizó.')).toBeTruthy();
});
