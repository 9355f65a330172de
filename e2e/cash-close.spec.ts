// The till close in Chromium through the test host, the back-end simulator and the receipt
// printer simulator: after a sale, «Cerrar caja» in the top bar, the count, a supervisor's
// PIN, the close kept on the server and "CIERRE DE CAJA" on paper; and a document left
// half-way that blocks the count until its resolution is read again.
import type { APIRequestContext, Page } from '@playwright/test';
import bcrypt from 'bcryptjs';
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, test as base, type BackendFixture } from './fixtures/backend';
import { cashierToken, harnessUrl, holdReferenceDownload, pairTill, sql } from './fixtures/paired-till';
import { startReceiptPrinterSim, type ReceiptPrinterSim } from './fixtures/printers';

const test = base.extend<{ printer: ReceiptPrinterSim }>({
  printer: async ({}, use) => {
    const printer = await startReceiptPrinterSim();
    await use(printer);
    await printer.stop();
  },
});

const SHIFT = 'cs-cierre-1';
const BARCODE = '7591234500017';

/** The paired till with an open shift, one exempt product, bolivar cash at 40 Bs/$, a customer, a supervisor and the receipt printer. */
async function onTheCounter(backend: BackendFixture, request: APIRequestContext, page: Page, printer: ReceiptPrinterSim) {
  await pairTill(backend, request);
  await holdReferenceDownload(backend);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => {
    localStorage.setItem('pos-jwt-access-token', t);
    localStorage.setItem('pos-shift-auth-at', String(Date.now()));
  }, token);
  await backend.sim.control('POST', '/records/cashSessions', {
    id: SHIFT, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  const now = new Date().toISOString();
  const run = (query: string, values: unknown[] = []) => sql(backend, request, query, values);
  await run("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await run("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
  await run("INSERT INTO products (id, description, presentation, tax_type, current_price_usd) VALUES ('p-ibu', 'Ibuprofeno 400 mg', 'Caja x 10', 'exento', 4)");
  await run("INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES ('bc-1', 'p-ibu', ?, 1)", [BARCODE]);
  await run("INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date, quantity_available) VALUES ('l-1', 'p-ibu', ?, 'A1', '2030-01-31', 40)", [TEST_BRANCH]);
  await run("INSERT INTO payment_methods (id, code, label, currency, kind, sort_order) VALUES ('pm-bs', 'EFECTIVO_BS', 'Efectivo (Bs)', 'VES', 'efectivo', 1)");
  await run("INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES ('r-1', 'USD', 'VES', 'BCV', 40, date('now', '-30 day'))");
  await run("INSERT INTO customers (id, full_name, document, doc_type, is_active) VALUES ('c-1', 'José Pérez', '12345678', 'V', 1)");
  await run("INSERT INTO local_supervisors (id, full_name, pin_hash, permissions_json, cached_at) VALUES ('u-super-1', 'Rosa Mendoza', ?, ?, datetime('now'))",
    [bcrypt.hashSync('2468', 4), JSON.stringify(['cash.adjust'])]);
  for (const set of ['products', 'inventory_lots', 'promotions', 'customers', 'exchange_rates']) {
    await run('INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at) VALUES (?, ?)', [set, now]);
  }
  for (const [key, value] of Object.entries({ enabled: true, mode: 'network', target: printer.address })) {
    await backend.host.ipc(request, 'store|set', { path: '.thermal.dat', key, value });
  }
  await backend.host.ipc(request, 'store|save', { path: '.thermal.dat' });
}

const shown = async (page: Page) => JSON.parse((await page.getByTestId('carrito').textContent()) ?? '{}') as { lines: unknown[]; cashSessionId: string | null };

/** One exempt product of 4 $ paid in bolivar cash (160 Bs), its document left for later. */
async function sellOne(backend: BackendFixture, page: Page) {
  await page.goto(harnessUrl(backend, '/__prueba/venta', { cliente: 'V-12345678' }));
  await expect.poll(async () => (await shown(page)).cashSessionId).toBe(SHIFT);
  await page.getByLabel('Omnibar (F4) — Venta Activa').focus();
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of [...keys, 'Enter']) target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, BARCODE);
  await page.getByRole('dialog', { name: 'Producto escaneado' }).getByRole('button', { name: 'Agregar al carrito' }).click();
  await expect.poll(async () => (await shown(page)).lines.length).toBe(1);
  await page.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Agregar' }).click();
  await page.getByRole('button', { name: 'F2 — Cobrar' }).click();
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Facturar después' }).click();
  await expect.poll(async () => (await shown(page)).lines.length).toBe(0);
  await expect.poll(async () => (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets').length).toBe(1);
}

async function openTheClose(backend: BackendFixture, page: Page) {
  await page.goto(harnessUrl(backend, '/dashboard'));
  await expect(page.getByRole('heading', { name: 'Total a Pagar' })).toBeVisible();
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Caja' }).click();
  await page.getByRole('menuitem', { name: /Cerrar caja/ }).click();
  const dialog = page.getByRole('dialog', { name: 'Cerrar sesión de caja' });
  await expect(dialog).toBeVisible();
  return dialog;
}

test('after a sale the cashier counts, a supervisor authorises, the server keeps the close and the slip prints', async ({ backend, page, printer, request }) => {
  await onTheCounter(backend, request, page, printer);
  await sellOne(backend, page);

  const dialog = await openTheClose(backend, page);
  await dialog.getByLabel('Efectivo (Bs) declarado').fill('160');
  await dialog.getByRole('button', { name: 'Confirmar conteo' }).click();
  await expect(dialog.getByText('Efectivo (Bs): 0.00 · cuadrado')).toBeVisible();
  await dialog.getByRole('button', { name: 'Autorizar y cerrar' }).click();

  const pin = page.getByRole('dialog', { name: /Autorización/ });
  await expect(pin.getByText('Ingrese el PIN de supervisor para autorizar el cierre de caja.')).toBeVisible();
  await pin.getByLabel('PIN').fill('2468');
  await pin.getByRole('button', { name: 'Autorizar' }).click();

  await expect(page.getByText('Sesión cerrada')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Abrir caja' })).toBeVisible();
  const records = (await backend.sim.control('GET', '/records')) as { cashSessions: Record<string, unknown>[] };
  expect(records.cashSessions.find((s) => s.id === SHIFT)).toMatchObject({
    status: 'closed', closingDeclaredBs: 160, authorizedByUserId: 'u-super-1', cashierUserId: 'u-1', declaredByMethod: { EFECTIVO_USD: 0, EFECTIVO_BS: 160 },
  });
  expect(await sql(backend, request, 'SELECT id FROM local_cash_sessions')).toEqual([]);
  await expect.poll(async () => (await printer.tcpBytes()).toString('utf8')).toContain('CIERRE DE CAJA\n');
  const slip = (await printer.tcpBytes()).toString('utf8');
  expect(slip).toMatch(/Efectivo \(Bs\) +Bs\. 160,00 \/ Bs\. 160,00\n/);
  expect(slip).toContain('Firma del cajero: ______________________');
});

test('a document left half-way blocks the count; once resolved, the block lifts by itself', async ({ backend, page, printer, request }) => {
  await onTheCounter(backend, request, page, printer);
  const dialog = await openTheClose(backend, page);
  await expect(dialog.getByRole('button', { name: 'Confirmar conteo' })).toBeEnabled();
  // Written while the dialog is open, as a print cut a moment ago would leave it.
  await sql(backend, request,
    `INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, commands_json, status, attempts, document_number, created_at, updated_at)
     VALUES ('e-1', 'v-1', 'hka_fiscal', '[]', 'in_flight', 0, NULL, datetime('now'), datetime('now'))`);
  await expect(dialog.getByText('Hay 1 documento a medias: no se puede cerrar el turno.')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Resolverlos' })).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Confirmar conteo' })).toBeDisabled();

  await sql(backend, request, "UPDATE pending_emissions SET status = 'done', document_number = '101' WHERE client_uuid = 'e-1'");
  await expect(dialog.getByText('Hay 1 documento a medias: no se puede cerrar el turno.')).toBeHidden();
  await expect(dialog.getByRole('button', { name: 'Confirmar conteo' })).toBeEnabled();
});
