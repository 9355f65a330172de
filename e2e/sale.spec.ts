// A sale through the test host's sale harness: the cart of the paired till with the payment
// panel and F2, the till's shift, the customer named in the address. The sale is paid in
// bolivar cash, F2 and "Facturar después": it reaches the back end once, under its client
// UUID as the idempotency key, with no document.
import type { Page } from '@playwright/test';
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, test } from './fixtures/backend';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';

const BARCODE = '7591234500017';
const SHIFT = 'cs-e2e-1';

test.beforeEach(async ({ backend, request, page }) => {
  await pairTill(backend, request);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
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
  for (const set of ['products', 'inventory_lots', 'promotions', 'customers', 'exchange_rates']) {
    await run('INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at) VALUES (?, ?)', [set, now]);
  }
});

async function scan(page: Page, code: string) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of [...keys, 'Enter']) target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, code);
}

const shown = async (page: Page) =>
  JSON.parse((await page.getByTestId('carrito').textContent()) ?? '{}') as { lines: unknown[]; customer: { doc: string } | null; cashSessionId: string | null };

test('paid in bolivars, F2 and "Facturar después": one post under its client UUID, no document, the cart cleared', async ({ backend, page }) => {
  await page.goto(harnessUrl(backend, '/__prueba/venta', { cliente: 'V-12345678' }));
  await expect.poll(async () => (await shown(page)).cashSessionId).toBe(SHIFT);
  await expect.poll(async () => (await shown(page)).customer?.doc).toBe('V-12345678');

  await page.getByLabel('Omnibar (F4) — Venta Activa').focus();
  await scan(page, BARCODE);
  await page.getByRole('dialog', { name: 'Producto escaneado' }).getByRole('button', { name: 'Agregar al carrito' }).click();
  await expect.poll(async () => (await shown(page)).lines.length).toBe(1);

  await page.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Agregar' }).click();
  await page.getByRole('button', { name: 'F2 — Cobrar' }).click();
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Facturar después' }).click();

  await expect.poll(async () => (await shown(page)).lines.length).toBe(0);
  const posts = (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  expect(posts).toHaveLength(1);
  const tally = (await backend.sim.control('GET', '/sales')) as { perClientUuid: Record<string, number> };
  expect(tally.perClientUuid).toEqual({ [String(posts[0]?.idempotencyKey)]: 1 });
});
