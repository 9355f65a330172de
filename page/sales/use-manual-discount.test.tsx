// @vitest-environment jsdom
// The manual discount flow over real SQLite: the configured ceiling refuses more, a
// discount under the line's promotion is warned of and, once authorised, recorded
// while the line keeps the promotion's fraction.
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import bcrypt from 'bcryptjs';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { setLocalSetting } from '../local-db/settings';
import { upsertLocalSupervisors } from '../local-db/staff';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { queryClient } from '../shell/query-client';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import type { CartCatalogProduct } from './cart-state';
import { useCart } from './use-cart';
import { useManualDiscount } from './use-manual-discount';

useClientFixture();
useLocalDb();
// PIN hashing and SQLite answer slowly on a loaded machine: wait for outcomes, never time them.
configure({ asyncUtilTimeout: 10_000 });

const product: CartCatalogProduct = {
  id: 'p1', sku: '759', name: 'Jarabe', shortName: null, presentation: '', price: 10, vatRate: 0, stock: 5, hasBarcode: false,
  decimales: 0, requiresRx: false, isControlled: false, isChronicUse: false, dailyDose: null, discount: 0.1,
};
let hooks: { cart: ReturnType<typeof useCart>; discount: ReturnType<typeof useManualDiscount> };

function Counter() {
  const cart = useCart({ rate: null, paymentMethods: [], igtfRate: 0.03,
    context: { branchId: 'b-1', terminalId: 't-1', cashierName: 'Ana', percibeIgtf: false, tasaReposicion: null } });
  const discount = useManualDiscount({ cart, cashierId: 'u-1' });
  hooks = { cart, discount };
  return <>{discount.dialogs}</>;
}

beforeEach(() => resetConnectivityForTests());
afterEach(() => {
  cleanup();
  queryClient.clear();
});

test('a manual 8 % under a 10 % promotion: refused above 15 %, warned, then recorded with the line kept at 10 %', async () => {
  await setLocalSetting('pos_max_manual_discount_pct', '15');
  await upsertLocalSupervisors([{ id: 's-1', fullName: 'Sup', pinHash: bcrypt.hashSync('2468', 4), permissions: ['pos.discount.override'] }]);
  setConnectivityOffline();
  render(<QueryClientProvider client={queryClient}><Counter /></QueryClientProvider>);
  act(() => void hooks.cart.tryAddProduct(product, null, null, 1));
  await act(async () => hooks.discount.open(hooks.cart.lines[0]!));

  expect(await screen.findByText('Máximo autorizable: 15%')).toBeTruthy();
  expect(screen.getByText('Esta línea ya tiene −10% por promoción.')).toBeTruthy();
  fireEvent.change(screen.getByLabelText('Descuento (%)'), { target: { value: '16' } });
  fireEvent.change(screen.getByLabelText(/Motivo/), { target: { value: 'Cliente fiel' } });
  fireEvent.click(screen.getByRole('button', { name: 'Aplicar' }));
  expect(screen.getByRole('alert').textContent).toBe('El máximo autorizable es 15%. Se cambia desde Configuración en el administrativo.');

  fireEvent.change(screen.getByLabelText('Descuento (%)'), { target: { value: '8' } });
  expect(screen.getByText('Menor que la promoción: se mantiene el −10% que ya tenía.')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Aplicar' }));
  expect(await screen.findByText('Ingrese el PIN de supervisor para aplicar un descuento manual de 8%.')).toBeTruthy();
  fireEvent.change(screen.getByLabelText('PIN'), { target: { value: '2468' } });
  fireEvent.click(screen.getByRole('button', { name: 'Autorizar' }));
  await waitFor(() => expect(hooks.cart.lines[0]).toMatchObject({
    discount: 0.1, manualDiscount: 0.08, discountAuthorizedByUserId: 's-1', discountReason: 'Cliente fiel' }));
});
