// Pairing a till through the real root, the test host and a back-end simulator: what
// the installer types, what reaches the back end, what lands in .pairing.dat and
// pos.db, then the device set-up and the reload into a paired start.
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, test } from './fixtures/backend';
import { sql } from './fixtures/paired-till';
import type { TestHost } from './fixtures/test-host';

const CODE = 'ABC-DEF-GHJ';
const PAIRING_KEYS = ['apiKey', 'branchId', 'pairedAt', 'terminalCode', 'terminalId'];

const pairingFile = (host: TestHost) => join(host.folders.appConfigDir, '.pairing.dat');

/** Opens the unpaired till on the pairing screen, with the code redeemable for the second till. */
async function openPairingScreen(backend: { sim: { control: (m: string, p: string, b?: unknown) => Promise<unknown> }; pageUrl: string }, page: Page) {
  await backend.sim.control('POST', '/seed', { pairingCodes: [{ code: CODE, terminalId: TEST_OTHER_TERMINAL }] });
  await page.goto(backend.pageUrl);
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  return page.getByLabel('Código de emparejamiento');
}

test('a code typed in lower case pairs the till, then the device set-up reloads into a paired start', async ({ backend, page, request }) => {
  const logs: string[] = [];
  page.on('console', (message) => logs.push(message.text()));
  const field = await openPairingScreen(backend, page);

  await field.pressSequentially('abc-def-ghj');
  await expect(field).toHaveValue(CODE);
  await field.press('Enter');

  await expect(page.getByText('Equipo emparejado a terminal CAJA-T2')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Equipo emparejado' })).toBeVisible();
  await expect(page.getByText('Caja CAJA-T2 · Otra caja. Falta lo suyo', { exact: false })).toBeVisible();

  const requests = await backend.sim.requests();
  const pairAt = requests.findIndex((r) => r.path === '/v1/terminals/pair');
  expect(requests[pairAt]).toMatchObject({ method: 'POST', body: { code: CODE }, hadTerminalKey: false });
  expect(requests[pairAt + 1]).toMatchObject({ hadTerminalKey: true, terminalId: TEST_OTHER_TERMINAL });

  // On disk, readable by its user only; the key itself never reaches a log.
  const stored = JSON.parse(readFileSync(pairingFile(backend.host), 'utf8')) as Record<string, string>;
  expect(Object.keys(stored).sort()).toEqual(PAIRING_KEYS);
  expect(stored).toMatchObject({ terminalId: TEST_OTHER_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T2' });
  expect(stored.apiKey?.length).toBeGreaterThan(20);
  expect(Number.isNaN(Date.parse(stored.pairedAt ?? ''))).toBe(false);
  expect(statSync(pairingFile(backend.host)).mode & 0o777).toBe(0o600);
  expect(await sql(backend, request, "SELECT value FROM app_settings WHERE key = 'pos_caja_emparejada'")).toEqual([
    { value: TEST_OTHER_TERMINAL },
  ]);
  expect(await sql(backend, request, 'SELECT terminal_id, invoice_series FROM terminal_local_counter')).toEqual([
    { terminal_id: TEST_OTHER_TERMINAL, invoice_series: 'FB' },
  ]);

  const before = (await backend.sim.requests()).length;
  await page.getByRole('button', { name: 'Terminar e iniciar la caja' }).click();
  await expect(page).toHaveURL(/\/auth\/jwt\/sign-in\?returnTo=%2Fdashboard$/);
  const afterReload = (await backend.sim.requests()).slice(before);
  expect(afterReload.find((r) => r.path === '/v1/terminals/me')).toMatchObject({ hadTerminalKey: true, terminalId: TEST_OTHER_TERMINAL });
  expect(logs.filter((line) => line.includes(stored.apiKey ?? '¿sin clave?'))).toEqual([]);
});

test('"ABC-DEF-GH0" shows the format message and sends nothing', async ({ backend, page }) => {
  const field = await openPairingScreen(backend, page);
  await field.fill('ABC-DEF-GH0');
  await page.getByRole('button', { name: 'Emparejar' }).click();
  await expect(page.getByText('El código de emparejamiento son 9 letras o números en tres grupos: XXX-XXX-XXX.')).toBeVisible();
  expect(await backend.sim.requests()).toEqual([]);
});

test('rows of another till waiting refuse the pairing and leave .pairing.dat as it was', async ({ backend, page, request }) => {
  const field = await openPairingScreen(backend, page);
  await sql(backend, request, "INSERT INTO local_terminals (id, branch_id, code, name, is_active) VALUES (?, ?, 'CAJA-T1', 'Caja de prueba', 1)", [TEST_TERMINAL, TEST_BRANCH]);
  for (const uuid of ['venta-1', 'venta-2', 'venta-3']) {
    await sql(
      backend,
      request,
      `INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, customer_id, exchange_rate_usd_bs, payload_json, sync_status, sync_attempts, type)
       VALUES (?, 'turno-1', ?, ?, NULL, 118.5, '{}', 'pending', 0, 'sale')`,
      [uuid, TEST_TERMINAL, TEST_BRANCH],
    );
  }
  const fileBefore = (() => {
    try {
      return readFileSync(pairingFile(backend.host), 'utf8');
    } catch {
      return null;
    }
  })();

  await field.fill(CODE);
  await page.getByRole('button', { name: 'Emparejar' }).click();

  await expect(
    page.getByText(
      'Este equipo tiene 3 operación(es) sin subir de la caja CAJA-T1. Suba primero lo pendiente: empareje de nuevo con la caja CAJA-T1, espere a que la cola quede vacía y después empareje con la otra.',
    ),
  ).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  let fileAfter: string | null = null;
  try {
    fileAfter = readFileSync(pairingFile(backend.host), 'utf8');
  } catch {
    fileAfter = null;
  }
  expect(fileAfter).toEqual(fileBefore);
  expect(await sql(backend, request, "SELECT value FROM app_settings WHERE key = 'pos_caja_emparejada'")).toEqual([]);
});

// Pictures to look at: VELTO_SHOTS_DIR=/some/folder saves them; without it the screens are only checked.
test('the pairing and device set-up screens at 1280x800 and 1440x900', async ({ backend, page, request }) => {
  const shot = async (name: string) => {
    if (process.env.VELTO_SHOTS_DIR) await page.screenshot({ path: join(process.env.VELTO_SHOTS_DIR, `${name}.png`) });
  };
  const set = async (path: string, key: string, value: unknown) =>
    expect(await backend.host.ipc(request, 'store|set', { path, key, value })).toEqual({ ok: null });
  await set('.fiscal.dat', 'port', '/dev/ttyUSB0');
  await set('.thermal.dat', 'target', 'TM-T20 (USB)');
  for (const file of ['.fiscal.dat', '.thermal.dat']) await backend.host.ipc(request, 'store|save', { path: file });
  const field = await openPairingScreen(backend, page);
  await backend.sim.control('POST', `/terminals/${TEST_OTHER_TERMINAL}`, {
    devices: { paymentServices: { proveedor: { clave: 'sitef', nombre: 'Pinpad Sur' }, servicios: ['pinpad'] } },
  });

  for (const [width, height] of [[1280, 800], [1440, 900]] as const) {
    await page.setViewportSize({ width, height });
    await shot(`pairing-${width}x${height}`);
  }
  await field.fill('ABC-DEF-GH0');
  await page.getByRole('button', { name: 'Emparejar' }).click();
  await expect(page.getByText('El código de emparejamiento son 9 letras', { exact: false })).toBeVisible();
  await shot('pairing-error-1440x900');

  await field.fill(CODE);
  await page.getByRole('button', { name: 'Emparejar' }).click();
  await expect(page.getByRole('listitem', { name: 'Pinpad del punto de venta' })).toBeVisible();
  await expect(page.getByText('Puerto /dev/ttyUSB0 · falta vincular la impresora')).toBeVisible();
  for (const [width, height] of [[1280, 800], [1440, 900]] as const) {
    await page.setViewportSize({ width, height });
    await shot(`device-setup-${width}x${height}`);
  }
});
