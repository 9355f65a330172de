// Sign-in, session and idle lock through the real root, the test host and the
// back-end simulator: online and offline sign-in, what a reload keeps, the idle
// lock and its unlock, and a cashier revoked during a sale.
import { mkdirSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, test } from './fixtures/backend';
import { pairTill, sql } from './fixtures/paired-till';

const SIGN_IN = '/auth/jwt/sign-in';
// Set VELTO_SHOTS to a folder to keep screenshots of the sign-in page and the lock.
const SHOTS = process.env.VELTO_SHOTS;

const OTHER = { id: 'u-2', username: 'cajero2', email: 'cajero2@prueba.demo', fullName: 'Luis Quintero', password: 'otra-clave2' };

/** The test cashier and a second one: the cashier list then never comes back empty. */
async function seedTwoCashiers(sim: { control(m: string, p: string, b?: unknown): Promise<unknown> }) {
  const base = { role: 'cajero', permissions: ['pos.sell'], authorizedBranchIds: [TEST_BRANCH], isActive: true };
  await sim.control('POST', '/seed', {
    users: [
      { ...base, id: 'u-1', username: 'cajera', email: TEST_CASHIER.email, fullName: 'Cajera de Prueba', password: TEST_CASHIER.password },
      { ...base, ...OTHER },
    ],
  });
}

async function signIn(page: Page, email: string, password: string) {
  await expect(page.getByRole('heading', { name: 'Inicie sesión' })).toBeVisible();
  await page.getByLabel('Usuario').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
}

const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const pathOf = (page: Page) => new URL(page.url()).pathname;

async function shoot(page: Page, name: string) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  for (const [width, height] of [[1280, 800], [1440, 900]] as const) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: `${SHOTS}/${name}-${width}x${height}.png` });
  }
}

test('online sign-in lands on the counter; a reload keeps it with the shift mark, or with the shift open', async ({ backend, page, request }) => {
  const logs: string[] = [];
  page.on('console', (message) => logs.push(message.text()));
  await pairTill(backend, request);
  await page.goto(backend.pageUrl);
  await page.waitForURL((url) => url.pathname === SIGN_IN);
  await expect(page).toHaveTitle('Inicie sesión · VELTO');
  await shoot(page, 'inicio-de-sesion');

  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await expect(page.getByText('Ingrese su usuario')).toBeVisible();
  await expect(page.getByText('La contraseña es obligatoria')).toBeVisible();
  await page.getByLabel('Contraseña', { exact: true }).fill('corta');
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await expect(page.getByText('La contraseña debe tener al menos 6 caracteres')).toBeVisible();

  await signIn(page, TEST_CASHIER.email, 'no-es-la-clave');
  await expect(page.getByText('Credenciales inválidas')).toBeVisible();
  // The failure is logged as one line, without the request body.
  await expect.poll(() => logs.some((line) => line.includes('[sesion] no se pudo entrar: POST /v1/auth/email/login → 422'))).toBe(true);
  await page.getByLabel('Contraseña', { exact: true }).fill(TEST_CASHIER.password);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await page.waitForURL((url) => url.pathname === '/dashboard');
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Cajera de Prueba');
  expect(await stored(page, 'pos-jwt-access-token')).toBeTruthy();
  expect(await stored(page, 'pos-shift-auth-at')).toBeTruthy();
  const [login] = (await backend.sim.requests()).filter((r) => r.path === '/v1/auth/email/login').slice(-1);
  expect(login?.body).toEqual({ email: TEST_CASHIER.email, password: '[oculto]', branchId: TEST_BRANCH });

  expect(logs.filter((line) => line.includes('no-es-la-clave') || line.includes(TEST_CASHIER.password))).toEqual([]);

  // With the mark: kept, whatever the shift.
  await page.reload();
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Cajera de Prueba');

  // Without the mark and with this till's shift open locally: kept. Opened offline (pending):
  // the dashboard's shift query would drop a synced shift the server does not know.
  const selection = {
    branch: { id: TEST_BRANCH, name: 'Sucursal de prueba', rif: 'J-00000000-0', isActive: true, isWithholdingAgent: false },
    terminal: { id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1', name: 'Caja de prueba', isActive: true },
  };
  await sql(backend, request,
    `INSERT OR REPLACE INTO local_cash_sessions (id, terminal_id, branch_id, status, opened_at, opening_amount_usd, opening_amount_bs, payload_json, sync_status, cached_at)
     VALUES ('turno-1', ?, ?, 'open', '2026-01-05T12:00:00Z', 0, 0, '{}', 'pending', datetime('now'))`, [TEST_TERMINAL, TEST_BRANCH]);
  await page.evaluate((s) => {
    localStorage.removeItem('pos-shift-auth-at');
    localStorage.setItem('pos-terminal-selection', JSON.stringify(s));
  }, selection);
  await page.reload();
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Cajera de Prueba');

  // Without the mark and with the shift closed: signed out, tokens cleared.
  await sql(backend, request, "UPDATE local_cash_sessions SET status = 'closed' WHERE id = 'turno-1'");
  await page.evaluate((s) => {
    localStorage.removeItem('pos-shift-auth-at');
    localStorage.setItem('pos-terminal-selection', JSON.stringify(s));
  }, selection);
  await page.reload();
  await page.waitForURL((url) => url.pathname === SIGN_IN);
  expect(await stored(page, 'pos-jwt-access-token')).toBeNull();
  expect(await stored(page, 'pos-jwt-user-cache')).toBeNull();
});

test('offline: refused while the till knows no cashiers, then signed in against the stored hash', async ({ backend, page, request }) => {
  await pairTill(backend, request);
  await seedTwoCashiers(backend.sim);
  // The start-up pull of reference data would store the cashiers: it stops at its first step.
  await backend.sim.arm({ route: 'GET /v1/branches', status: 503 });
  await page.goto(backend.pageUrl);
  await page.waitForURL((url) => url.pathname === SIGN_IN);
  await backend.sim.close(); // the back end goes away

  await signIn(page, TEST_CASHIER.email, TEST_CASHIER.password);
  await expect(page.getByText('Sin conexión, y esta caja todavía no tiene guardados los usuarios para entrar sin internet. Conecte el equipo a internet y entre una vez: desde ahí también podrá entrar sin conexión.')).toBeVisible();

  // The list as the refresh stores it: the simulator's own bcrypt hashes.
  const bcrypt = (await import('bcryptjs')).default;
  for (const c of [{ id: 'u-1', username: 'cajera', email: TEST_CASHIER.email, fullName: 'Cajera de Prueba', password: TEST_CASHIER.password }, OTHER]) {
    const user = { id: c.id, email: c.email, username: c.username, fullName: c.fullName, role: 'cajero', authorizedBranchIds: [TEST_BRANCH], permissions: ['pos.sell'] };
    await sql(backend, request, "INSERT INTO local_cashiers (id, email, username, password_hash, user_json, cached_at) VALUES (?, ?, ?, ?, ?, datetime('now'))",
      [c.id, c.email, c.username, bcrypt.hashSync(c.password, 6), JSON.stringify(user)]);
  }
  await page.getByLabel('Contraseña', { exact: true }).fill('no-es-la-clave');
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await expect(page.getByText('Sin conexión, esta caja no reconoce ese usuario y clave (conoce 2 usuario(s) habilitado(s)).', { exact: false })).toBeVisible();

  await page.getByLabel('Contraseña', { exact: true }).fill(TEST_CASHIER.password);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await page.waitForURL((url) => url.pathname === '/dashboard');
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Cajera de Prueba');
  expect(await stored(page, 'pos-jwt-access-token')).toBeNull();
});

test('idle lock: eleven minutes idle locks; another cashier\'s password does not open it, the own one does', async ({ backend, page, request }) => {
  await pairTill(backend, request);
  await seedTwoCashiers(backend.sim);
  await page.goto(backend.pageUrl);
  await signIn(page, TEST_CASHIER.email, TEST_CASHIER.password);
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Cajera de Prueba');
  // The refresh (10 s after start) stores both cashiers for the local check.
  await expect.poll(() => sql(backend, request, 'SELECT id FROM local_cashiers ORDER BY id'), { timeout: 30_000 }).toEqual([{ id: 'u-1' }, { id: 'u-2' }]);

  await page.evaluate(() => localStorage.setItem('pos-last-activity-at', String(Date.now() - 11 * 60_000)));
  await page.reload();
  const lock = page.getByRole('dialog', { name: 'Mostrador bloqueado' });
  await expect(lock).toBeVisible();
  await expect(lock.getByText('Cajera de Prueba')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(lock).toBeVisible();
  await shoot(page, 'bloqueo');

  await lock.getByLabel('Clave').fill(OTHER.password);
  await lock.getByRole('button', { name: 'Continuar' }).click();
  await expect(lock.getByText('Clave incorrecta.')).toBeVisible();
  await expect(lock.getByLabel('Clave')).toHaveValue('');

  await lock.getByLabel('Clave').fill(TEST_CASHIER.password);
  await lock.getByLabel('Clave').press('Enter');
  await expect(lock).toBeHidden();
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Cajera de Prueba');
  expect(Date.now() - Number(await stored(page, 'pos-last-activity-at'))).toBeLessThan(60_000);
});

test('revoked during a sale: the warning stays, then one logout after the sale and the notice on sign-in', async ({ backend, page, request }) => {
  await pairTill(backend, request);
  await seedTwoCashiers(backend.sim);
  await page.goto(backend.pageUrl);
  await signIn(page, TEST_CASHIER.email, TEST_CASHIER.password);
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Cajera de Prueba');

  await page.evaluate(() => window.__veltoPruebas?.setSaleInProgress(true));
  await backend.sim.control('POST', '/users/u-1', { isActive: false });
  // The network coming back forces a refresh of the cashier list.
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  const warning = page.getByText('Su usuario ya no está habilitado para esta caja. Termine esta venta: al terminarla, la caja cerrará su sesión.');
  await expect(warning).toBeVisible();
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await expect(warning).toHaveCount(1);
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Cajera de Prueba');
  const logouts = async () => (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/auth/logout').length;
  expect(await logouts()).toBe(0);

  await page.evaluate(() => window.__veltoPruebas?.setSaleInProgress(false));
  await page.waitForURL((url) => url.pathname === SIGN_IN);
  await expect(page.getByText('Su usuario ya no está habilitado para esta caja: lo desactivaron o le cambiaron el rol o las sucursales. Consulte con el administrador.')).toBeVisible();
  expect(await logouts()).toBe(1);
  expect(pathOf(page)).toBe(SIGN_IN);
});
