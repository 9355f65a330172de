// @vitest-environment jsdom
// The session provider with the real simulator and SQLite: a cashier disabled in the
// back office during a sale gets the sticky warning, and exactly one sign-out once
// the sale ends; an administrator is never signed out by the cashier list.
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { refrescarCajeros, resetCashierRefreshForTests } from '../sync/cashier-refresh';
import { SESSION_EXPIRED_REASON_KEY, SHIFT_AUTH_KEY, setSaleInProgress } from './auth';
import { AVISO_REVOCADO_EN_VENTA, AuthProvider, useAuthContext } from './auth-context';
import { resetRevocationForTests } from './revocation';
import { USER_CACHE_KEY } from './session-user';
import { useClientFixture } from '../backend/testing/client-fixture';

const fx = useClientFixture();
useLocalDb();

const seedUser = (id: string, role: string, permissions: string[]) => ({
  id, username: id, email: `${id}@prueba.demo`, fullName: id, password: `clave-${id}`, role, permissions,
  authorizedBranchIds: [TEST_BRANCH], isActive: true,
});

beforeEach(async () => {
  resetCashierRefreshForTests();
  resetRevocationForTests();
  // Two users: a list left empty is ignored (kept), so one must remain listed.
  await fx.sim.control('POST', '/seed', { users: [seedUser('u-1', 'cajero', ['pos.sell']), seedUser('u-2', 'cajero', ['pos.sell'])] });
});
afterEach(cleanup);

function Who() {
  const { user, loading } = useAuthContext();
  return <p data-testid="quien">{loading ? 'cargando' : (user?.id ?? 'nadie')}</p>;
}

async function signedInOffline(id: string) {
  localStorage.setItem(USER_CACHE_KEY, JSON.stringify({ id, username: id, displayName: id }));
  localStorage.setItem(SHIFT_AUTH_KEY, String(Date.now()));
  render(
    <AuthProvider>
      <Who />
      <Toaster />
    </AuthProvider>,
  );
  await waitFor(() => expect(screen.getByTestId('quien').textContent).toBe(id));
}

const logouts = async () => (await fx.sim.requests()).filter((r) => r.path === '/v1/auth/logout').length;

test('disabled during a sale: a sticky warning, then one sign-out after the sale, and the reason kept', async () => {
  await signedInOffline('u-1');
  act(() => setSaleInProgress(true));
  await fx.sim.control('POST', '/users/u-1', { isActive: false });
  await act(() => refrescarCajeros(true));
  expect(await screen.findByText(AVISO_REVOCADO_EN_VENTA)).toBeTruthy();
  await act(() => refrescarCajeros(true)); // a second refresh changes nothing
  expect(screen.getAllByText(AVISO_REVOCADO_EN_VENTA)).toHaveLength(1);
  expect(screen.getByTestId('quien').textContent).toBe('u-1');
  expect(await logouts()).toBe(0);

  act(() => setSaleInProgress(false));
  await waitFor(() => expect(screen.getByTestId('quien').textContent).toBe('nadie'));
  expect(localStorage.getItem(SESSION_EXPIRED_REASON_KEY)).toBe('revocado');
  expect(localStorage.getItem(USER_CACHE_KEY)).toBeNull();
  await waitFor(() => expect(screen.queryByText(AVISO_REVOCADO_EN_VENTA)).toBeNull());
  expect(await logouts()).toBe(1);
});

test('no sale under way: signed out at the refresh that misses the user', async () => {
  await signedInOffline('u-1');
  await fx.sim.control('POST', '/users/u-1', { authorizedBranchIds: ['b-otra'] });
  await act(() => refrescarCajeros(true));
  await waitFor(() => expect(screen.getByTestId('quien').textContent).toBe('nadie'));
  expect(await logouts()).toBe(1);
});

test('an administrator stays signed in: the list names everyone who may sign in', async () => {
  await fx.sim.control('POST', '/seed', { users: [seedUser('u-admin', 'administrador', []), seedUser('u-1', 'cajero', ['pos.sell'])] });
  await signedInOffline('u-admin');
  await act(() => refrescarCajeros(true));
  expect(screen.getByTestId('quien').textContent).toBe('u-admin');
  expect(await logouts()).toBe(0);
});

test('outside the provider the hook says where it belongs', () => {
  expect(() => render(<Who />)).toThrow('useAuthContext debe usarse dentro de <AuthProvider>');
});
