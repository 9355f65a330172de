// The page's start-up through the real root: an unpaired till drops the old session
// and asks the back end nothing; a paired one seeds its counters from the back end,
// or goes to sign-in after the splash when the back end is down; routes and errors.
import net from 'node:net';
import { TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, test } from './fixtures/backend';
import { pairTill, sql } from './fixtures/paired-till';
import { startTestHost, tempHostFolders, type TestHost } from './fixtures/test-host';

const SESSION_KEYS = ['pos-jwt-access-token', 'pos-jwt-refresh-token', 'pos-jwt-expires-at', 'pos-jwt-user-cache', 'pos-session-expired-reason'];
const SIGN_IN_FROM_DASHBOARD = '/auth/jwt/sign-in?returnTo=%2Fdashboard';

/** The page's address at another path, keeping the token and back end of `url`. */
const at = (url: string, path: string) => url.replace(/\/\?/, `${path}?`);

test('an unpaired start removes the five session keys and the terminal selection, shows pairing and calls no back end', async ({ backend, page }) => {
  await page.goto(backend.pageUrl);
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  await page.evaluate((keys) => {
    for (const key of [...keys, 'pos-terminal-selection']) localStorage.setItem(key, 'de una sesión anterior');
    localStorage.setItem('otra-clave', 'se queda');
  }, SESSION_KEYS);

  await page.reload();
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  const left = await page.evaluate(() => Object.keys(localStorage).sort());
  for (const key of [...SESSION_KEYS, 'pos-terminal-selection']) expect(left).not.toContain(key);
  expect(left).toContain('otra-clave');
  expect(await backend.sim.requests()).toEqual([]);
});

test('a paired start seeds the provisional and thermal counters from the back end', async ({ backend, page, request }) => {
  await backend.sim.control('POST', `/terminals/${TEST_TERMINAL}`, {
    devices: { lastProvisional: 45, ultimaFactura: 120, ultimaNotaDeCredito: 4 },
  });
  await pairTill(backend, request);
  await page.goto(backend.pageUrl);

  await expect
    .poll(() => sql(backend, request, 'SELECT tipo, ultimo FROM factura_termica_contador ORDER BY tipo'))
    .toEqual([
      { tipo: 'factura', ultimo: 120 },
      { tipo: 'nota_credito', ultimo: 4 },
      { tipo: 'nota_debito', ultimo: 0 },
    ]);
  expect(await sql(backend, request, 'SELECT terminal_id, last_number, invoice_series FROM terminal_local_counter')).toEqual([
    { terminal_id: TEST_TERMINAL, last_number: 45, invoice_series: 'FA' },
  ]);
  const asked = (await backend.sim.requests()).map((r) => `${r.method} ${r.path} ${r.hadTerminalKey}`);
  expect(asked).toEqual(expect.arrayContaining([
    'GET /v1/terminals/me/last-provisional true',
    'GET /v1/terminals/me/ultimas-facturas-termicas true',
  ]));
});

test.describe('with the back end down', () => {
  let host: TestHost;
  let folders: ReturnType<typeof tempHostFolders>;
  let pageUrl: string;

  test.beforeEach(async ({ request }) => {
    // A loopback port nobody listens on: every request is refused at once.
    const probe = net.createServer();
    await new Promise<void>((done) => probe.listen(0, '127.0.0.1', done));
    const down = `http://127.0.0.1:${(probe.address() as net.AddressInfo).port}`;
    await new Promise((done) => probe.close(done));
    folders = tempHostFolders();
    host = await startTestHost(folders, { env: { VELTO_BACKEND_URL: down } });
    pageUrl = `${host.url}&backend=${encodeURIComponent(down)}`;
    await pairTill({ host }, request);
  });

  test.afterEach(async () => {
    await host.stop();
    folders.dispose();
  });

  test('"/" goes to the dashboard, and after a splash of 2.5 s at least to sign-in with returnTo', async ({ page }) => {
    await page.addInitScript(() => {
      const replace = history.replaceState.bind(history);
      const w = window as unknown as { signInAt?: number; seen?: string[] };
      history.replaceState = (data, unused, url) => {
        if (url != null) (w.seen ??= []).push(String(url));
        if (String(url).includes('/auth/jwt/sign-in')) w.signInAt ??= performance.now();
        return replace(data, unused, url);
      };
    });
    await page.goto(pageUrl);
    await page.waitForURL((url) => `${url.pathname}${url.search}` === SIGN_IN_FROM_DASHBOARD);
    const { signInAt, seen } = await page.evaluate(() => {
      const w = window as unknown as { signInAt?: number; seen?: string[] };
      return { signInAt: w.signInAt, seen: w.seen };
    });
    expect(seen?.[0]).toBe('/dashboard');
    expect(signInAt).toBeGreaterThanOrEqual(2500);
  });

  test('an address of no route shows the not-found page inside the root', async ({ page }) => {
    await page.goto(at(pageUrl, '/xyz'));
    await expect(page.getByRole('heading', { name: 'Página no encontrada' })).toBeVisible();
    await expect(page).toHaveTitle('Página no encontrada | Error - VELTO');
    await page.getByRole('link', { name: 'Ir al inicio' }).click();
    await page.waitForURL((url) => `${url.pathname}${url.search}` === SIGN_IN_FROM_DASHBOARD);
  });

  test('a screen that throws while drawing shows the error page', async ({ page }) => {
    await page.goto(at(pageUrl, '/__prueba/falla'));
    await expect(page.getByRole('heading', { name: 'Error inesperado de la aplicación' })).toBeVisible();
    await expect(page.getByText('Error: Falla de prueba al dibujar la pantalla', { exact: true })).toBeVisible();
  });
});

