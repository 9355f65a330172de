// The cashier-list refresh against the simulator on loopback and real SQLite: what
// is stored, who counts as active (administrators and malformed entries included),
// the 2-minute spacing, single flight, and the answers for each kind of failure.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { countLocalCashiers } from '../local-db/staff';
import { verifyCashierLocally } from '../session/local-credentials';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { TEST_BRANCH, TEST_CASHIER } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { CAJEROS_CADA_MS, alRefrescarCajeros, refrescarCajeros, resetCashierRefreshForTests } from './cashier-refresh';

const fx = useClientFixture();
useLocalDb();

const heard: string[][] = [];
beforeEach(() => {
  resetCashierRefreshForTests();
  heard.length = 0;
  alRefrescarCajeros((ids) => heard.push([...ids].sort()));
});
afterEach(() => vi.useRealTimers());

const pulls = async () => (await fx.sim.requests()).filter((r) => r.path === '/v1/auth/cashiers').length;
const user = (id: string, role: string, permissions: string[], extra: Record<string, unknown> = {}) => ({
  id, username: id, email: `${id}@prueba.demo`, fullName: id, password: `clave-${id}`, role, permissions,
  authorizedBranchIds: [TEST_BRANCH], isActive: true, ...extra,
});

test('stores everyone who may sign in here, administrators included, and tells the listeners their ids', async () => {
  const users = [
    user('u-1', 'cajero', ['pos.sell'], { email: TEST_CASHIER.email, password: TEST_CASHIER.password }),
    user('u-admin', 'administrador', []),
    user('u-super', 'supervisor', ['pos.sell', 'pos.void']),
    user('u-off', 'cajero', ['pos.sell'], { isActive: false }),
    user('u-lejos', 'cajero', ['pos.sell'], { authorizedBranchIds: ['b-otra'] }),
    user('u-todas', 'cajero', ['pos.sell'], { authorizedBranchIds: [] }),
  ];
  await fx.sim.control('POST', '/seed', { users });
  expect(await refrescarCajeros(false)).toBe(true);
  expect(heard).toEqual([['u-1', 'u-admin', 'u-super', 'u-todas']]);
  expect(await countLocalCashiers()).toBe(4);
  expect((await verifyCashierLocally(TEST_CASHIER.email, TEST_CASHIER.password))?.user).toMatchObject({ id: 'u-1', role: 'cajero' });
  expect((await verifyCashierLocally('u-admin', 'clave-u-admin'))?.user.role).toBe('administrador');
});

test('a second refresh within 2 minutes is skipped unless forced; concurrent ones share one request', async () => {
  await Promise.all([refrescarCajeros(false), refrescarCajeros(true)]);
  expect(await pulls()).toBe(1);
  expect(await refrescarCajeros(false)).toBeNull();
  expect(await refrescarCajeros(true)).toBe(true);
  expect(await pulls()).toBe(2);
  vi.useFakeTimers({ toFake: ['Date'], now: Date.now() + CAJEROS_CADA_MS });
  expect(await refrescarCajeros(false)).toBe(true);
  expect(await pulls()).toBe(3);
});

test('an entry without a hash is not stored, but its user still counts as active', async () => {
  await fx.sim.arm({
    route: 'GET /v1/auth/cashiers',
    status: 200,
    body: [{ id: 'u-1', username: 'cajera', fullName: 'Cajera', role: { name: 'cajero' }, passwordHash: '$2a$04$abcdefghijklmnopqrstuuJ1kq8W2iEJ5u8oUu6pMdY4eW0Tpn6a' }, { id: 'u-2', username: 'sin-hash' }],
    times: 1,
  });
  expect(await refrescarCajeros(true)).toBe(true);
  expect(heard).toEqual([['u-1', 'u-2']]);
  expect(await countLocalCashiers()).toBe(1);
});

test.each([
  { name: 'a 404 (no such endpoint)', fault: { status: 404, body: { message: 'Not Found' } }, answer: true },
  { name: 'an empty list', fault: { status: 200, body: [] }, answer: true },
  { name: 'a body that is not a list', fault: { status: 200, body: { cajeros: [] } }, answer: true },
  { name: 'a refusal', fault: { status: 403, body: { message: 'Forbidden' } }, answer: true },
  { name: 'a dropped connection', fault: { drop: true }, answer: false },
  { name: 'a 503', fault: { status: 503 }, answer: false },
])('$name: answers $answer, keeps the stored list and tells nobody', async ({ fault, answer }) => {
  await refrescarCajeros(true);
  heard.length = 0;
  await fx.sim.arm({ route: 'GET /v1/auth/cashiers', ...fault });
  expect(await refrescarCajeros(true)).toBe(answer);
  expect(await countLocalCashiers()).toBe(1);
  expect(heard).toEqual([]);
});
