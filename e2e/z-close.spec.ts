// The day's Z in Chromium through the test host, the back-end simulator and the simulated
// fiscal printer: a supervisor closes Z 1 from the opening screen's notice and the server
// keeps its record; a Z the printer closes without answering leaves its marker and no
// second Z, and after the host is killed and started again the dialog (from the Fiscal
// menu) records that Z once, with the time of the attempt, and uploads it.
import type { APIRequestContext, Locator, Page } from '@playwright/test';
import { testSeed } from '../simulators/backend/testing';
import { expect, test, type FiscalTillFixture } from './fixtures/fiscal-printer';
import { harnessUrl, prepareTill, sql } from './fixtures/paired-till';

const SERIAL = 'ZPA2000343'; // the simulated printer's own
const PIN = '2468';

// A supervisor who may close the day, on the back end (and in the till after its pull).
test.use({
  seed: async ({}, use) => {
    const seed = testSeed();
    seed.users.push({
      id: 's-1', username: 'super', email: 'super@prueba.demo', fullName: 'Supervisora', password: 'secreta2', pin: PIN,
      role: 'supervisor', permissions: ['cash.adjust'], authorizedBranchIds: [], isActive: true,
    });
    await use(seed);
  },
});

/** The till at its opening screen (no shift), its printer bound, one invoice printed. */
async function tillWithADayToClose(fiscalTill: FiscalTillFixture, request: APIRequestContext, page: Page): Promise<void> {
  const { host, printer } = fiscalTill;
  await prepareTill(fiscalTill, request, page);
  for (const [key, value] of [['enabled', true], ['port', printer.port], ['pairedFiscalSerial', SERIAL]] as const) {
    expect(await host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value })).toHaveProperty('ok');
  }
  expect(await host.ipc(request, 'store|save', { path: '.fiscal.dat' })).toHaveProperty('ok');
  const printed = await host.ipc(request, 'hka_emit', { port: printer.port, commands: ['iR*V12345678', 'iS*JOSE PEREZ', ' 000000250000001000GASA ESTERIL', '101'] });
  expect(printed).toHaveProperty('ok');
  expect((await printer.state()).invoices_today).toBe(1);
}

async function openZDialog(page: Page) {
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Fiscal' }).click();
  await page.getByRole('menuitem', { name: /Cierre fiscal del día \(Z\)/ }).click();
  return page.getByRole('dialog', { name: 'Cierre fiscal del día (Z)' });
}

async function closeTheDay(page: Page, opened?: Locator) {
  const dialog = opened ?? (await openZDialog(page));
  await expect(dialog.getByText('Se cerrará (Reporte X de hoy)')).toBeVisible({ timeout: 30_000 });
  await dialog.getByRole('button', { name: 'Cerrar día fiscal (Z)' }).click();
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await pin.getByLabel('PIN').fill(PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  return dialog;
}

const zRecords = async ({ sim }: FiscalTillFixture) =>
  ((await sim.control('GET', '/records')) as { zReports?: Record<string, unknown>[] }).zReports ?? [];
const marker = async (till: FiscalTillFixture, request: APIRequestContext) =>
  (await sql(till, request, "SELECT value FROM sync_marks WHERE key = 'z-en-curso'"))[0]?.value ?? null;

test('the opening screen asks for the Z of a day left open: a supervisor closes Z 1, the server keeps the record and the notice goes', async ({ fiscalTill, page, request }) => {
  test.setTimeout(120_000);
  await tillWithADayToClose(fiscalTill, request, page);
  // This till's record of that invoice says it was printed yesterday.
  const yesterday = new Date(Date.now() - 86_400_000).toISOString();
  await sql(fiscalTill, request,
    `INSERT INTO local_sale_tickets (id, terminal_id, branch_id, cash_session_id, status, type, total_usd, exchange_rate_usd_bs, created_at, payload_json, cached_at, sync_status)
     VALUES ('v-ayer', 't-1', 'b-1', 's-ayer', 'finalized', 'sale', 2.5, 10, ?, ?, datetime('now'), 'synced')`,
    [yesterday, JSON.stringify({ clientUuid: 'v-ayer', fiscalDocumentNumber: '00000001', fiscalMachineSerial: SERIAL, fiscalDocumentDate: yesterday })]);
  await page.goto(harnessUrl(fiscalTill, '/dashboard'));
  await expect(page.getByRole('heading', { name: 'Abrir caja' })).toBeVisible();
  await page.getByRole('button', { name: 'Emitir el cierre Z' }).click();
  const dialog = await closeTheDay(page, page.getByRole('dialog', { name: 'Cierre fiscal del día (Z)' }));

  await expect(page.getByText('Cierre Z N° 1 realizado')).toBeVisible({ timeout: 60_000 });
  await expect(dialog.getByText(`Cierre Z N° 1 · Máquina ${SERIAL}`)).toBeVisible();
  await expect(dialog.getByText('Sincronizado con el servidor.')).toBeVisible();
  expect(await zRecords(fiscalTill)).toEqual([expect.objectContaining({ machineSerial: SERIAL, zNumber: 1, terminalId: 't-1', exemptSales: 25 })]);
  expect((await fiscalTill.printer.state()).z_counter).toBe(1);
  await expect(dialog.getByRole('button', { name: 'Cerrar día fiscal (Z)' })).toBeDisabled();
  await dialog.getByRole('button', { name: 'Cerrar', exact: true }).click();
  await expect(dialog).toBeHidden();
  await expect(page.getByRole('button', { name: 'Emitir el cierre Z' })).toBeHidden();
});

test('a Z the printer closes without answering: marker, no second Z; after a kill and a restart it is recorded once with the attempt\'s time', async ({ fiscalTill, page, request }) => {
  test.setTimeout(240_000);
  const { host, printer, sim } = fiscalTill;
  await tillWithADayToClose(fiscalTill, request, page);
  await page.goto(harnessUrl(fiscalTill, '/dashboard'));
  await expect(page.getByRole('heading', { name: 'Abrir caja' })).toBeVisible();
  printer.control('fault zcut');
  const dialog = await closeTheDay(page);

  await expect(dialog.getByText(/^No se sabe si el cierre Z salió \(.+\)\. Revise el papel .* No haga otro Z mientras tanto\.$/))
    .toBeVisible({ timeout: 90_000 });
  await expect(dialog.getByRole('button', { name: 'Cerrar día fiscal (Z)' })).toBeDisabled();
  const attempt = JSON.parse(String(await marker(fiscalTill, request))) as { at: string; machineSerial: string; zAnterior: number };
  expect(attempt).toMatchObject({ machineSerial: SERIAL, zAnterior: 0 });
  expect(await zRecords(fiscalTill)).toEqual([]);
  expect((await printer.state()).z_counter).toBe(1);

  await host.crashAndRestart({ VELTO_BACKEND_URL: sim.url, ...printer.hostEnv });
  printer.control('fault none');
  await page.goto(harnessUrl(fiscalTill, '/dashboard'));
  await expect(page.getByRole('heading', { name: 'Abrir caja' })).toBeVisible();
  const again = await openZDialog(page);
  await expect(page.getByText('El cierre Z N° 1 estaba en la máquina y no en este equipo: quedó anotado.')).toBeVisible({ timeout: 60_000 });
  await expect(again.getByText('La máquina no tiene ventas ni devoluciones desde el último Z: no hay día fiscal que cerrar.')).toBeVisible();
  await expect(again.getByRole('button', { name: 'Cerrar día fiscal (Z)' })).toBeDisabled();

  expect(await zRecords(fiscalTill)).toEqual([expect.objectContaining({ machineSerial: SERIAL, zNumber: 1, closedAt: attempt.at })]);
  expect(await marker(fiscalTill, request)).toBe('');
  expect(await sql(fiscalTill, request, 'SELECT id, status FROM pending_fiscal_z')).toEqual([{ id: `${SERIAL}:1`, status: 'synced' }]);
  expect((await printer.state()).z_counter).toBe(1);
});
