// The cart of the paired till through the test host: scanning with the local catalogue,
// the product's promotion on its line, the cart kept across a reload, parking with F8
// into pos.db, the search box's customer and return rows, and selling without recorded
// stock while offline once a supervisor allowed it.
import bcrypt from 'bcryptjs';
import type { Page } from '@playwright/test';
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, test } from './fixtures/backend';
import { cashierToken, harnessUrl, holdReferenceDownload, pairTill, sql } from './fixtures/paired-till';

const BARCODE = '7591234500017';
const OUT_OF_STOCK = '7591234500024';

test.beforeEach(async ({ backend, request, page }) => {
  await pairTill(backend, request);
  await holdReferenceDownload(backend);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  const now = new Date().toISOString();
  const run = (query: string, values: unknown[] = []) => sql(backend, request, query, values);
  await run("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await run("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
  await run(`INSERT INTO products (id, description, presentation, tax_type, current_price_usd) VALUES
    ('p-ibu', 'Ibuprofeno 400 mg', 'Caja x 10', 'exento', 4), ('p-gasa', 'Gasa estéril', 'Sobre', 'general', 2)`);
  await run('INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES (?, ?, ?, 1), (?, ?, ?, 1)',
    ['bc-1', 'p-ibu', BARCODE, 'bc-2', 'p-gasa', OUT_OF_STOCK]);
  await run("INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date, quantity_available) VALUES ('l-1', 'p-ibu', ?, 'A1', '2030-01-31', 40)", [TEST_BRANCH]);
  await run(`INSERT INTO promotions (id, name, type, value, effective_from) VALUES ('promo-10', 'Semana de la salud', 'percentage', 10, '2025-01-01T00:00:00Z')`);
  await run("INSERT INTO promotion_scopes (id, promotion_id, scope_type, scope_id) VALUES ('s-1', 'promo-10', 'product', 'p-ibu')");
  for (const set of ['products', 'inventory_lots', 'promotions']) {
    await run('INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at) VALUES (?, ?)', [set, now]);
  }
});

/** A keyboard-wedge burst: every key within a millisecond or two, then Enter, where the focus is. */
async function scan(page: Page, code: string) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of [...keys, 'Enter']) target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, code);
}

async function cart(page: Page) {
  return JSON.parse((await page.getByTestId('carrito').textContent()) ?? '{}') as {
    lines: { productId: string; quantity: number; discount: number; promoName?: string; quantityReason?: string }[];
    suspendedTickets: { docRef: string }[];
  };
}

const searchBox = (page: Page) => page.getByLabel('Omnibar (F4) — Venta Activa');

test('an unknown code is named; a scan opens the product, Enter adds it, a second scan makes 2 with the promotion on the line', async ({ backend, page }) => {
  await page.goto(harnessUrl(backend, '/__prueba/carrito'));
  await expect(searchBox(page)).toBeFocused();
  await scan(page, '0000111122223');
  await expect(page.getByText('Código 0000111122223 no encontrado en el catálogo.')).toBeVisible();

  await scan(page, BARCODE);
  const dialog = page.getByRole('dialog', { name: 'Producto escaneado' });
  await expect(dialog.getByText('Ibuprofeno 400 mg')).toBeVisible();
  await page.keyboard.press('Enter');
  await expect(dialog).toBeHidden();
  await expect.poll(async () => (await cart(page)).lines[0]?.quantity).toBe(1);

  await scan(page, BARCODE);
  await expect.poll(async () => (await cart(page)).lines[0]).toMatchObject({ productId: 'p-ibu', quantity: 2, promoName: 'Semana de la salud' });
  expect((await cart(page)).lines[0]?.discount).toBeCloseTo(0.1, 9);

  await page.reload();
  await expect.poll(async () => (await cart(page)).lines[0]?.quantity).toBe(2);
});

test('F8 parks the sale into pos.db beside an unreadable row, and a reload lists it', async ({ backend, request, page }) => {
  await sql(backend, request, `INSERT INTO local_suspended_tickets (id, terminal_id, branch_id, doc_ref, ref_compact, item_count, total_usd, payload_json)
    VALUES ('roto', ?, ?, 'Roto', 'ROTO', 1, 1, '{')`, [TEST_TERMINAL, TEST_BRANCH]);
  await page.goto(harnessUrl(backend, '/__prueba/carrito'));
  await expect(searchBox(page)).toBeFocused();
  await scan(page, BARCODE);
  await page.getByRole('dialog', { name: 'Producto escaneado' }).getByRole('button', { name: 'Agregar al carrito' }).click();
  await expect.poll(async () => (await cart(page)).lines.length).toBe(1);

  await searchBox(page).press('F8');
  await expect.poll(async () => (await cart(page)).lines.length).toBe(0);
  await expect.poll(async () => (await sql(backend, request, 'SELECT id, doc_ref FROM local_suspended_tickets ORDER BY doc_ref')).map((r) => r.doc_ref))
    .toEqual(['Mostrador', 'Roto']);

  await page.reload();
  await expect.poll(async () => (await cart(page)).suspendedTickets.map((t) => t.docRef)).toEqual(['Mostrador']);
  await searchBox(page).fill('Mostr');
  await expect(page.getByRole('option', { name: /Recuperar Venta: Mostrador/ })).toBeVisible();
  expect((await sql(backend, request, "SELECT id FROM local_suspended_tickets WHERE id = 'roto'")).length).toBe(1);
});

test('the search box offers a new customer for a document and a return for a ticket number', async ({ backend, page }) => {
  await page.goto(harnessUrl(backend, '/__prueba/carrito'));
  await searchBox(page).fill('v.12.345.678');
  await expect(page.getByRole('option', { name: 'Cliente no encontrado. Registrar: V-12345678' })).toBeVisible();
  await searchBox(page).fill('#123');
  await expect(page.getByRole('option', { name: /Iniciar Devolución para Factura #123/ })).toBeVisible();
});

test('offline, a product with stock 0 is sold once a supervisor allows it, with the reason on the line', async ({ backend, request, page }) => {
  await sql(backend, request, "INSERT INTO local_supervisors (id, full_name, pin_hash, permissions_json, cached_at) VALUES ('s-1', 'Supervisora', ?, ?, datetime('now'))",
    [bcrypt.hashSync('2468', 4), JSON.stringify(['pos.discount.override'])]);
  await page.goto(harnessUrl(backend, '/__prueba/carrito'));
  await expect(searchBox(page)).toBeFocused();
  await backend.sim.close();
  await page.evaluate(() => window.dispatchEvent(new Event('offline')));
  await expect(page.getByText('Sin conexión')).toBeVisible();

  await scan(page, OUT_OF_STOCK);
  await page.getByRole('dialog', { name: 'Producto escaneado' }).getByRole('button', { name: 'Agregar al carrito' }).click();
  const override = page.getByRole('dialog', { name: 'Vender sin stock registrado' });
  await expect(override.getByText('Registrado en esta caja: 0 · se están pidiendo 1.', { exact: false })).toBeVisible();
  await expect(override.getByLabel('Motivo')).toHaveValue('Unidad escaneada en el mostrador');
  await override.getByLabel('Motivo').fill('Llegó en la mañana');
  await override.getByRole('button', { name: 'Pedir autorización' }).click();

  await page.getByLabel('PIN').fill('2468');
  await page.getByRole('button', { name: 'Autorizar' }).click();
  await expect(page.getByText('Gasa estéril: se vende sin stock registrado. Queda anotado quién autorizó.')).toBeVisible();
  await expect.poll(async () => (await cart(page)).lines[0]).toMatchObject({
    productId: 'p-gasa', quantity: 1, quantityReason: 'Sin stock registrado: Llegó en la mañana' });
});
