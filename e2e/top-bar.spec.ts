// The counter's top bar through the test host and the back-end simulator, for the demo
// till with a dollar rate of 500 and no euro rate: the chips at 1440 px, the menus that
// fold at 1280 px and the shift's rules, a provisional rate and old data, and a screen
// that fails while the top bar keeps working and the back end hears of it.
import { mkdirSync } from 'node:fs';
import type { APIRequestContext, Page } from '@playwright/test';
import { demoData } from '../simulators/backend/demo-data';
import { fechaRequeridaPara } from '../page/payments/governing-rate';
import { todayInCaracas } from '../page/model/caracas-date';
import { expect, test } from './fixtures/backend';
import type { BackendFixture } from './fixtures/backend';
import { pairTill, sql } from './fixtures/paired-till';

const SERIAL = 'Z7C0001234';
// Set VELTO_SHOTS to a folder to keep screenshots of the top bar.
const SHOTS = process.env.VELTO_SHOTS;

// The demo's first pull (some hundreds of products) takes a good part of a minute on a busy machine.
test.describe.configure({ timeout: 120_000 });

test.use({
  seed: async ({}, use) => {
    const seed = demoData();
    const holidays = new Set((seed.reference?.holidays ?? []).map((h) => h.date));
    const governing = fechaRequeridaPara(todayInCaracas(), holidays);
    await use({ ...seed, rates: [{ rate: 500, effectiveDate: governing, source: 'BCV' }] });
  },
});

const DEMO_TILL = {
  apiKey: 'demo-caja-01-clave-de-terminal',
  terminalId: '7a3e0c52-0000-4000-8000-000000000101',
  branchId: '7a3e0c52-0000-4000-8000-000000000001',
  terminalCode: 'CAJA-01',
};

/** The demo till paired with its fiscal printer bound, and cashier 1 on the counter with the data pulled. */
async function onTheCounter(backend: BackendFixture, request: APIRequestContext, page: Page) {
  await pairTill(backend, request, DEMO_TILL);
  for (const [cmd, args] of [
    ['store|set', { path: '.fiscal.dat', key: 'pairedFiscalSerial', value: SERIAL }],
    ['store|save', { path: '.fiscal.dat' }],
  ] as const) {
    expect(await backend.host.ipc(request, cmd, args)).toHaveProperty('ok');
  }
  await page.goto(backend.pageUrl);
  await page.getByLabel('Usuario').fill('cajero1');
  await page.getByLabel('Contraseña', { exact: true }).fill('caja1234');
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await page.waitForURL((url) => url.pathname === '/dashboard');
  await expect(chip(page, 'sincronizacion')).toHaveText('Actualizado', { timeout: 30_000 });
}

const chip = (page: Page, name: string) => page.getByTestId(`chip-${name}`);

async function shoot(page: Page, name: string) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  for (const [width, height] of [[1280, 800], [1440, 900]] as const) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: `${SHOTS}/${name}-${width}x${height}.png` });
  }
}

test('at 1440 px the top bar names the branch, the till, the bound printer, the time, the rate and fresh data', async ({ backend, page, request }) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await onTheCounter(backend, request, page);
  const bar = page.getByRole('banner');
  await expect(bar.getByText('Farmacia Quorvane Centro')).toBeVisible();
  await expect(chip(page, 'terminal')).toHaveText('CAJA-01 · Mostrador 1');
  await expect(chip(page, 'fiscal')).toHaveText(SERIAL);
  await expect(chip(page, 'fiscal')).toHaveAttribute('data-color', 'success');
  await expect(chip(page, 'fiscal')).toHaveCSS('color', /rgb\(\d+, 1[0-9]{2}, \d+\)/); // a green
  await expect(chip(page, 'reloj')).toHaveText(/^(lunes|martes|miércoles|jueves|viernes|sábado|domingo), \d{1,2} [a-z]+\.?, \d{2}:\d{2}$/);
  await expect(chip(page, 'tasa')).toHaveText('Tasa USD 500,00 · EUR — Bs');
  await expect(chip(page, 'sincronizacion')).toHaveAttribute('data-color', 'success');
  await expect(page.getByTestId('cajero-en-sesion')).toHaveText('Ana Lucía Perdomo');
  await expect(chip(page, 'pendientes')).toHaveCount(0);
  await shoot(page, 'barra-superior');
});

test('at 1280 px "Reservas" and "Atajos" fold into "Más"; without a shift the debt entry waits for the till to open', async ({ backend, page, request }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await onTheCounter(backend, request, page);
  const menus = page.getByRole('navigation', { name: 'Menús de la caja' });
  await expect(menus.getByRole('button')).toHaveText(['Documentos', 'Caja', 'Fiscal', 'Más']);

  await menus.getByRole('button', { name: 'Más' }).click();
  const more = page.getByRole('menu');
  await expect(more.getByText('Reservas', { exact: true })).toBeVisible();
  await expect(more.getByText('Atajos', { exact: true })).toBeVisible();
  await more.getByRole('menuitem', { name: /Atajos de teclado/ }).click();
  await expect(page.getByRole('dialog', { name: 'Atajos de teclado' })).toBeVisible();
  await page.keyboard.press('F1');
  await expect(page.getByRole('dialog', { name: 'Atajos de teclado' })).toBeHidden();

  await menus.getByRole('button', { name: 'Caja' }).click();
  const debt = page.getByRole('menuitem', { name: /Cobrar deuda de un cliente/ });
  await expect(debt).toHaveAttribute('aria-disabled', 'true');
  await expect(debt).toContainText('Abra la caja primero.');
  await debt.locator('..').hover();
  await expect(page.getByRole('tooltip', { name: 'Abra la caja primero.' })).toBeVisible();
});

test('with the pin pad and a wireless terminal in the demo, «Cierre de lote del punto de venta» opens the batch close of both', async ({ backend, page, request }) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await onTheCounter(backend, request, page);
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Caja' }).click();
  await page.getByRole('menuitem', { name: /Cierre de lote del punto de venta/ }).click();
  const dialog = page.getByRole('dialog', { name: 'Cierre de lote del punto de venta' });
  await expect(dialog).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Leer totales del equipo' })).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Cerrar lote' })).toBeDisabled();
  await expect(dialog.getByText('Puntos inalámbricos')).toBeVisible();
  await expect(dialog.getByText('Punto inalámbrico', { exact: false }).first()).toBeVisible();
});

test('a provisional rate turns the rate chip red, and data pulled 3.4 h ago reads "Hace 3h" in orange', async ({ backend, page, request }) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await onTheCounter(backend, request, page);
  // The periodic pull fails at its first step from now on, so the seeded pull time stays.
  await backend.sim.arm({ route: 'GET /v1/branches', name: 'sin nuevas descargas', status: 500 });
  await sql(backend, request, "UPDATE exchange_rates SET effective_date = date(effective_date, '-7 day') WHERE currency_from = 'USD'");
  await sql(backend, request, 'UPDATE sync_metadata SET last_pulled_at = ?', [new Date(Date.now() - 3.4 * 3_600_000).toISOString()]);
  await page.reload();

  await expect(chip(page, 'tasa')).toHaveText('Tasa provisional USD 500,00 · EUR — Bs');
  await expect(chip(page, 'tasa')).toHaveAttribute('data-color', 'error');
  await chip(page, 'tasa').hover();
  await expect(page.getByRole('tooltip')).toContainText('TASA PROVISIONAL: la de fecha valor');
  await expect(chip(page, 'sincronizacion')).toHaveText('Hace 3h');
  await expect(chip(page, 'sincronizacion')).toHaveAttribute('data-color', 'warning');
  await shoot(page, 'barra-superior-provisional');
});

test('a screen that fails shows the calm panel in the main zone, the top bar keeps working and the back end gets a fatal log', async ({ backend, page, request }) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await onTheCounter(backend, request, page);
  await page.goto(backend.pageUrl.replace(/\/\?/, '/dashboard/__prueba/falla?'));

  const main = page.getByRole('main');
  await expect(main.getByText('Algo falló en la pantalla; su venta está guardada')).toBeVisible();
  await expect(main.getByRole('button', { name: 'Recargar' })).toBeVisible();
  await shoot(page, 'pantalla-caida');
  await expect(chip(page, 'terminal')).toHaveText('CAJA-01 · Mostrador 1');
  await page.getByRole('button', { name: 'Atajos' }).click();
  await expect(page.getByRole('dialog', { name: 'Atajos de teclado' })).toBeVisible();

  await expect
    .poll(async () => {
      const { errorLogs } = (await backend.sim.control('GET', '/records')) as { errorLogs: { level?: string; message?: string; source?: string }[] };
      return errorLogs.filter((log) => log.level === 'fatal').map((log) => ({ source: log.source, message: log.message }));
    })
    .toEqual([{ source: 'frontend', message: 'La pantalla se cayó (pantalla de la caja): Error: Falla de prueba al dibujar la pantalla' }]);
});
