// Signing in online and offline (real simulator on loopback, real SQLite with real
// bcrypt hashes), signing out, reading the session back and the restore rule.
import bcrypt from 'bcryptjs';
import { beforeEach, describe, expect, test } from 'vitest';
import { upsertLocalCashSession } from '../local-db/shifts';
import { upsertLocalCashiers, type IncomingCashier } from '../local-db/staff';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL } from '../../simulators/backend/testing';
import { apiClient } from '../backend/api-client';
import {
  LAST_ACTIVITY_KEY,
  ROL_SIN_VENTA,
  SESSION_EXPIRED_REASON_KEY,
  SHIFT_AUTH_KEY,
  SIN_USUARIOS_GUARDADOS,
  SUCURSAL_NO_AUTORIZADA,
  mayRestoreSession,
  readSession,
  setSession,
  signInThrottle,
  signInWithPassword,
  signOut,
  usuarioNoReconocido,
} from './auth';
import { USER_CACHE_KEY } from './session-user';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TERMINAL_SELECTION_KEY } from './terminal-selection';
import { ACCESS_TOKEN_KEY, EXPIRES_AT_KEY, REFRESH_TOKEN_KEY } from './token-storage';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => signInThrottle.clearForTests());

const hash = (clear: string) => bcrypt.hashSync(clear, 4);
const cashier = (id: string, password: string, extra: Partial<IncomingCashier> = {}): IncomingCashier => ({
  id, email: `${id}@caja.demo`, username: id, fullName: `Cajero ${id}`, role: 'cajero',
  authorizedBranchIds: [TEST_BRANCH], permissions: ['pos.sell'], passwordHash: hash(password), ...extra,
});

const failureOf = (p: Promise<unknown>) => p.then(() => expect.unreachable('should have failed'), (e: unknown) => e as Error);
const logged = async (method: string, path: string) =>
  (await fx.sim.requests()).filter((r) => r.method === method && r.path === path);
const stored = (key: string) => localStorage.getItem(key);
const cachedUser = () => JSON.parse(stored(USER_CACHE_KEY) ?? 'null');

const SELECTION = {
  branch: { id: TEST_BRANCH, name: 'Sucursal de prueba', rif: 'J-00000000-0', isActive: true, isWithholdingAgent: false },
  terminal: { id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1', name: 'Caja de prueba', isActive: true },
};

async function seedUsers(users: { id: string; role: 'cajero' | 'supervisor' | 'administrador'; permissions: string[]; password: string }[]) {
  await fx.sim.control('POST', '/seed', {
    users: users.map((u) => ({
      id: u.id, username: u.id, email: `${u.id}@prueba.demo`, fullName: `Nombre ${u.id}`, password: u.password,
      role: u.role, permissions: u.permissions, authorizedBranchIds: [TEST_BRANCH], isActive: true,
    })),
  });
}

describe('online sign-in', () => {
  test('stores tokens, the user, the shift mark and activity; sends the paired branch, never logs the password', async () => {
    const before = Date.now();
    await signInWithPassword(TEST_CASHIER);
    expect(stored(ACCESS_TOKEN_KEY)).toBeTruthy();
    expect(stored(REFRESH_TOKEN_KEY)).toBeTruthy();
    expect(Number(stored(EXPIRES_AT_KEY))).toBeGreaterThan(before);
    expect(cachedUser()).toMatchObject({ id: 'u-1', role: { name: 'cajero' }, displayName: 'Cajera de Prueba' });
    expect(Number(stored(SHIFT_AUTH_KEY))).toBeGreaterThanOrEqual(before);
    expect(Number(stored(LAST_ACTIVITY_KEY))).toBeGreaterThanOrEqual(before);
    expect(apiClient.defaults.headers.common.Authorization).toBe(`Bearer ${stored(ACCESS_TOKEN_KEY)}`);
    const [login] = await logged('POST', '/v1/auth/email/login');
    expect(login?.body).toEqual({ email: TEST_CASHIER.email, password: '[oculto]', branchId: TEST_BRANCH });
  });

  test.each([
    { who: 'a supervisor without "pos.sell"', role: 'supervisor' as const, permissions: ['pos.void'], refused: true },
    { who: 'an administrator without "pos.sell"', role: 'administrador' as const, permissions: [], refused: false },
  ])('$who: refused=$refused, and a refusal leaves no token behind', async ({ role, permissions, refused }) => {
    await seedUsers([{ id: 'u-x', role, permissions, password: 'clave-x1' }]);
    const attempt = signInWithPassword({ email: 'u-x', password: 'clave-x1' });
    if (refused) {
      expect((await failureOf(attempt)).message).toBe(ROL_SIN_VENTA);
      expect([stored(ACCESS_TOKEN_KEY), stored(REFRESH_TOKEN_KEY), stored(USER_CACHE_KEY), stored(SHIFT_AUTH_KEY)]).toEqual([null, null, null, null]);
    } else {
      await attempt;
      expect(cachedUser()).toMatchObject({ id: 'u-x', role: { name: 'administrador' } });
    }
  });

  test('a refusal by the back end reaches the caller unchanged, even when the old local password would match', async () => {
    await upsertLocalCashiers([cashier('u-1', 'clave-vieja', { email: TEST_CASHIER.email })]);
    const e = await failureOf(signInWithPassword({ email: TEST_CASHIER.email, password: 'clave-vieja' }));
    expect(e.message).toBe('Credenciales inválidas');
    expect(stored(USER_CACHE_KEY)).toBeNull();
  });

  test('an answer without a token fails with its text', async () => {
    await fx.sim.arm({ route: 'POST /v1/auth/email/login', status: 200, body: { user: { id: 'u-1' } } });
    expect((await failureOf(signInWithPassword(TEST_CASHIER))).message).toBe('La respuesta del servidor no contiene un token de acceso');
  });
});

describe('the role rule, online and offline alike', () => {
  const cases = [
    { role: 'cajero', permissions: ['pos.sell'], admitted: true },
    { role: 'cajero', permissions: [], admitted: false },
    { role: 'cajero', permissions: undefined, admitted: false },
    { role: 'supervisor', permissions: ['pos.void'], admitted: false },
    { role: 'supervisor', permissions: ['pos.void', 'pos.sell'], admitted: true },
    { role: 'supervisor', permissions: undefined, admitted: false },
    { role: 'administrador', permissions: [], admitted: true },
    { role: 'administrador', permissions: undefined, admitted: true },
  ] as const;
  const record = (role: string, permissions: readonly string[] | undefined) => ({
    id: 'u-x', username: 'u-x', email: 'u-x@prueba.demo', fullName: 'Nombre u-x', role: { name: role },
    authorizedBranchIds: [TEST_BRANCH], ...(permissions ? { permissions: [...permissions] } : {}),
  });
  const verdict = (attempt: Promise<unknown>) =>
    attempt.then(() => 'admitted', (e: unknown) => ((e as Error).message === ROL_SIN_VENTA ? 'refused' : `failed: ${(e as Error).message}`));

  test.each(cases)('$role with permissions $permissions: the same verdict online and offline', async ({ role, permissions, admitted }) => {
    const expected = admitted ? 'admitted' : 'refused';
    await seedUsers([{ id: 'u-x', role, permissions: ['pos.sell'], password: 'clave-x1' }]);
    await fx.sim.arm({ route: 'GET /v1/auth/me', status: 200, body: record(role, permissions) });
    const online = await verdict(signInWithPassword({ email: 'u-x', password: 'clave-x1' }));
    setSession(null);
    await upsertLocalCashiers([cashier('u-x', 'clave-x1', { role, permissions: permissions ? [...permissions] : undefined })]);
    await fx.sim.close();
    const offline = await verdict(signInWithPassword({ email: 'u-x', password: 'clave-x1' }));
    expect({ online, offline }).toEqual({ online: expected, offline: expected });
  });
});

describe('offline sign-in (back end failing or unreachable)', () => {
  test.each([
    { name: 'a 503', fault: { status: 503 } },
    { name: 'a dropped connection', fault: { drop: true } },
  ])('$name falls back to the local list: the cashier is cached, no token stored', async ({ fault }) => {
    await upsertLocalCashiers([cashier('ana', 'clave-ana', { email: 'Ana@Caja.Demo', role: 'cajero' })]);
    await fx.sim.arm({ route: 'POST /v1/auth/email/login', ...fault });
    await signInWithPassword({ email: ' ANA@caja.demo ', password: 'clave-ana' });
    expect(cachedUser()).toMatchObject({ id: 'ana', role: { name: 'cajero' }, displayName: 'Cajero ana', authorizedBranchIds: [TEST_BRANCH] });
    expect(stored(ACCESS_TOKEN_KEY)).toBeNull();
    expect(stored(SHIFT_AUTH_KEY)).not.toBeNull();
  });

  test.each([
    { name: 'no cashiers stored', cashiers: [] as IncomingCashier[], login: ['ana', 'clave-ana'], text: SIN_USUARIOS_GUARDADOS },
    { name: 'a wrong password among 3', cashiers: [cashier('ana', 'clave-ana'), cashier('bea', 'clave-bea'), cashier('cai', 'clave-cai')], login: ['ana', 'clave-bea'], text: usuarioNoReconocido(3) },
    { name: 'an unknown user', cashiers: [cashier('ana', 'clave-ana')], login: ['nadie', 'clave-ana'], text: usuarioNoReconocido(1) },
    { name: 'another branch', cashiers: [cashier('ana', 'clave-ana', { authorizedBranchIds: ['b-otra'] })], login: ['ana', 'clave-ana'], text: SUCURSAL_NO_AUTORIZADA },
    { name: 'a role without "pos.sell"', cashiers: [cashier('ana', 'clave-ana', { role: 'supervisor', permissions: ['pos.void'] })], login: ['ana', 'clave-ana'], text: ROL_SIN_VENTA },
  ])('$name: "$text"', async ({ cashiers, login, text }) => {
    if (cashiers.length) await upsertLocalCashiers(cashiers);
    await fx.sim.close(); // no back end at all
    const e = await failureOf(signInWithPassword({ email: login[0]!, password: login[1]! }));
    expect(e.message).toBe(text);
    expect(stored(USER_CACHE_KEY)).toBeNull();
    expect(stored(SHIFT_AUTH_KEY)).toBeNull();
  });

  test('the exact texts of the two offline refusals', () => {
    expect(usuarioNoReconocido(3)).toBe(
      'Sin conexión, esta caja no reconoce ese usuario y clave (conoce 3 usuario(s) habilitado(s)). Si su usuario es nuevo o cambió su clave, entre cuando vuelva la conexión; si lo desactivaron, consulte con el administrador.',
    );
    expect(SIN_USUARIOS_GUARDADOS).toBe(
      'Sin conexión, y esta caja todavía no tiene guardados los usuarios para entrar sin internet. Conecte el equipo a internet y entre una vez: desde ahí también podrá entrar sin conexión.',
    );
  });
});

test('after 3 wrong passwords the next attempt waits, without reaching the back end; the right one still needs the wait', async () => {
  for (let i = 0; i < 3; i += 1) await failureOf(signInWithPassword({ ...TEST_CASHIER, password: 'mala-clave' }));
  // Third failure is the last free one; the fourth earns the first wait.
  await failureOf(signInWithPassword({ ...TEST_CASHIER, password: 'mala-clave' }));
  const before = (await logged('POST', '/v1/auth/email/login')).length;
  const e = await failureOf(signInWithPassword({ email: TEST_CASHIER.email.toUpperCase(), password: TEST_CASHIER.password }));
  expect(e.message).toMatch(/^Por seguridad, espere 1 segundo antes de volver a intentar\.$/);
  expect((await logged('POST', '/v1/auth/email/login')).length).toBe(before);
  expect(JSON.stringify(localStorage)).not.toMatch(/cajera|mala-clave|secreta/);
});

describe('sign-out', () => {
  test.each([{ backend: 'answering' }, { backend: 'down' }])('with the back end $backend, clears tokens, user, shift mark and selection', async ({ backend }) => {
    await signInWithPassword(TEST_CASHIER);
    localStorage.setItem(TERMINAL_SELECTION_KEY, JSON.stringify(SELECTION));
    localStorage.setItem(SESSION_EXPIRED_REASON_KEY, 'revocado');
    if (backend === 'down') await fx.sim.arm({ route: 'POST /v1/auth/logout', drop: true });
    await signOut();
    for (const key of [ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, EXPIRES_AT_KEY, USER_CACHE_KEY, SHIFT_AUTH_KEY, TERMINAL_SELECTION_KEY]) {
      expect(stored(key), key).toBeNull();
    }
    expect(stored(SESSION_EXPIRED_REASON_KEY)).toBe('revocado'); // the sign-in page still reads why
    expect(apiClient.defaults.headers.common.Authorization).toBeUndefined();
    expect(await logged('POST', '/v1/auth/logout')).toHaveLength(1);
  });
});

describe('reading the session back', () => {
  const cachedAna = { id: 'ana', username: 'ana', fullName: 'Ana', role: { name: 'cajero' }, displayName: 'Ana' };

  test('a live token: the back end\'s record is cached and signed in', async () => {
    await signInWithPassword(TEST_CASHIER);
    localStorage.removeItem(USER_CACHE_KEY);
    expect(await readSession()).toMatchObject({ id: 'u-1', displayName: 'Cajera de Prueba' });
    expect(cachedUser()).toMatchObject({ id: 'u-1' });
  });

  test('an expired token with a cached user and no network: the cached user, without a request', async () => {
    localStorage.setItem(ACCESS_TOKEN_KEY, 'viejo');
    localStorage.setItem(EXPIRES_AT_KEY, String(Date.now() - 1000));
    localStorage.setItem(USER_CACHE_KEY, JSON.stringify(cachedAna));
    await fx.sim.close();
    expect(await readSession()).toMatchObject({ id: 'ana' });
  });

  test.each([
    { name: 'the back end refuses the token', fault: { status: 403, body: { message: 'Forbidden' } }, cached: true, user: null, tokenKept: false },
    { name: 'no answer, a cached user', fault: { drop: true }, cached: true, user: 'ana', tokenKept: true },
    { name: 'no answer, no cached user', fault: { drop: true }, cached: false, user: null, tokenKept: true },
  ])('$name: user $user, token kept $tokenKept', async ({ fault, cached, user, tokenKept }) => {
    localStorage.setItem(ACCESS_TOKEN_KEY, 'ficha');
    if (cached) localStorage.setItem(USER_CACHE_KEY, JSON.stringify(cachedAna));
    await fx.sim.arm({ route: 'GET /v1/auth/me', ...fault });
    expect((await readSession())?.id ?? null).toBe(user);
    expect(stored(ACCESS_TOKEN_KEY) !== null).toBe(tokenKept);
  });
});

describe('restore at page load', () => {
  test.each([
    { name: 'offline session, shift closed, mark present', mark: true, shift: 'closed', selection: true, restore: true },
    { name: 'no mark, shift closed', mark: false, shift: 'closed', selection: true, restore: false },
    { name: 'no mark, shift open (any case)', mark: false, shift: 'OPEN', selection: true, restore: true },
    { name: 'no mark, no shift row', mark: false, shift: null, selection: true, restore: false },
    { name: 'no mark, no terminal selection (shift unknown)', mark: false, shift: 'closed', selection: false, restore: true },
  ])('$name: restore=$restore', async ({ mark, shift, selection, restore }) => {
    localStorage.setItem(ACCESS_TOKEN_KEY, 'ficha');
    localStorage.setItem(USER_CACHE_KEY, JSON.stringify({ id: 'ana', displayName: 'Ana' }));
    if (mark) localStorage.setItem(SHIFT_AUTH_KEY, String(Date.now()));
    if (selection) localStorage.setItem(TERMINAL_SELECTION_KEY, JSON.stringify(SELECTION));
    if (shift) {
      await upsertLocalCashSession({ id: 's1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: shift, openedAt: '2026-01-05T12:00:00Z',
        closedAt: null, openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {} });
    }
    expect(await mayRestoreSession()).toBe(restore);
    expect(stored(ACCESS_TOKEN_KEY) !== null).toBe(restore);
    expect(stored(USER_CACHE_KEY) !== null).toBe(restore);
  });

  test('nothing stored: nothing to restore', async () => {
    localStorage.setItem(SHIFT_AUTH_KEY, String(Date.now()));
    expect(await mayRestoreSession()).toBe(false);
  });
});
