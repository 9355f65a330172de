// The catalogue beside the cart and the reservations at the sales screen, through the test
// host with the back-end simulator (dollar rate 500): a product this branch ran out of,
// reserved in another branch; the catalogue panel with its chips, alternatives and the strip
// to offer; «Reservas en esta sucursal» unreadable, released, and sold with its reserved units,
// also by scanning them, across a reload of the open cart.
import type { APIRequestContext, Page } from '@playwright/test';
import { todayInCaracas } from '../page/model/caracas-date';
import { fechaRequeridaPara } from '../page/payments/governing-rate';
import type { SeedProduct } from '../simulators/backend/state';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import type { BackendFixture } from './fixtures/backend';
import { expect, test } from './fixtures/fiscal-printer';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';
import { scan } from './fixtures/scanner';

const SHIFT = 'cs-catalogo-1';
const OTHER = { id: 'b-2', code: 'S2', name: 'Sucursal Este', rif: 'J-2', address: '—', isWithholdingAgent: false, isActive: true };
const SHOTS = '/tmp/catalog28';
const GAUZE_CODE = '7590000000017';

const product = (id: string, name: string, activeIngredient: string, priceUsd: number): SeedProduct => ({
  id, sku: id.toUpperCase(), name, activeIngredient, presentation: 'Caja', maker: 'Lab Andino', barcodes: [], priceUsd, taxType: 'exento',
  requiresPrescription: false, isControlled: false, isActive: true,
});
const lot = (id: string, productId: string, branchId: string, quantity: number) =>
  ({ id, productId, branchId, lotNumber: id.toUpperCase(), expiresOn: '2030-01-31', quantity });

test.describe.configure({ timeout: 180_000 });

test.use({
  seed: async ({}, use) => {
    const governing = fechaRequeridaPara(todayInCaracas(), new Set());
    const seed = testSeed({
      branches: [...testSeed().branches, OTHER],
      products: [
        product('p-ibu', 'Ibuprofeno 400 mg', 'Ibuprofeno', 2),
        product('p-ibu6', 'Ibuprofeno 600 mg', 'Ibuprofeno', 3),
        product('p-ter', 'Termómetro digital', '', 8),
        { ...product('p-gasa', 'Gasa estéril', '', 1.5), barcodes: [GAUZE_CODE] },
        { ...product('p-lora', 'Loratadina jarabe', 'Loratadina', 5), requiresPrescription: true },
      ],
      lots: [
        lot('l-ibu', 'p-ibu', TEST_BRANCH, 4), lot('l-ibu6', 'p-ibu6', TEST_BRANCH, 25), lot('l-ter', 'p-ter', 'b-2', 3), lot('l-gasa', 'p-gasa', 'b-2', 5),
        lot('l-lora', 'p-lora', 'b-2', 2),
      ],
      rates: [{ rate: 500, effectiveDate: governing, source: 'BCV' }],
      paymentMethods: [{ id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true }],
      customers: [{ id: 'c-1', documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez', customerType: 'retail', isActive: true }],
      reservations: [
        { id: 'rs-vender', branchId: TEST_BRANCH, sourceBranchId: 'b-2', productId: 'p-ter', productName: 'Termómetro digital', quantity: 3,
          customerName: 'José Pérez', customerDoc: 'V-12345678', expiresAt: '2030-01-01T15:00:00.000Z' },
        { id: 'rs-liberar', branchId: TEST_BRANCH, productId: 'p-ibu', productName: 'Ibuprofeno 400 mg', quantity: 1,
          customerName: 'Ana Rojas', customerDoc: 'V-7654321', expiresAt: '2030-01-01T15:00:00.000Z' },
        { id: 'rs-escanear', branchId: TEST_BRANCH, sourceBranchId: 'b-2', productId: 'p-gasa', productName: 'Gasa estéril', quantity: 3,
          customerName: 'María Gómez', customerDoc: 'V-11222333', expiresAt: '2030-01-01T15:00:00.000Z' },
        { id: 'rs-receta', branchId: TEST_BRANCH, sourceBranchId: 'b-2', productId: 'p-lora', productName: 'Loratadina jarabe', quantity: 2,
          customerName: 'Luis Mora', customerDoc: 'V-9988776', expiresAt: '2030-01-01T15:00:00.000Z' },
      ],
    });
    await use(seed);
  },
});

async function onTheCounter(backend: BackendFixture, request: APIRequestContext, page: Page) {
  await page.setViewportSize({ width: 1440, height: 900 });
  await pairTill(backend, request);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await backend.sim.control('POST', '/records/cashSessions', {
    id: SHIFT, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  const run = (query: string, values: unknown[] = []) => sql(backend, request, query, values);
  await run("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await run("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
  await page.goto(harnessUrl(backend, '/dashboard'));
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
}

const searchBox = (page: Page) => page.getByLabel('Omnibar (F4) — Venta Activa');
const posts = async (backend: BackendFixture, path: string) =>
  (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === path);

/** Paid in bolivar cash and left to be invoiced later: the body of the one sale posted. */
async function payAndPost(page: Page, backend: BackendFixture): Promise<unknown> {
  await page.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Agregar' }).click();
  await page.getByRole('button', { name: 'F2 — Cobrar' }).click();
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Facturar después' }).click();
  await expect.poll(async () => (await posts(backend, '/v1/sales/tickets')).length, { timeout: 30_000 }).toBe(1);
  return (await posts(backend, '/v1/sales/tickets'))[0]?.body;
}

test('a product at 0 here and 3 in another branch: reserving 5 is refused, reserving 2 posts from this branch', async ({ fiscalTill: backend, page, request }) => {
  await onTheCounter(backend, request, page);
  await searchBox(page).fill('termometro');
  const results = page.getByRole('listbox', { name: 'Resultados' });
  await expect(results.getByText('Agotado')).toBeVisible();
  await expect(results.getByText('Disponible en (clic para reservar):')).toBeVisible();
  await results.getByRole('button', { name: 'Sucursal Este (3)' }).click();

  const dialog = page.getByRole('dialog', { name: 'Reservar en Sucursal Este' });
  await expect(dialog.getByText('Termómetro digital · disponible en Sucursal Este: 3')).toBeVisible();
  await dialog.getByLabel('Cédula del cliente').fill('V-12345678');
  await expect(dialog.getByText('Cliente existente')).toBeVisible();
  await expect(dialog.getByLabel('Nombre del cliente')).toHaveValue('José Pérez');
  await dialog.getByLabel('Cantidad a reservar').fill('5');
  await dialog.getByRole('button', { name: 'Reservar' }).click();
  await expect(dialog.getByRole('alert')).toHaveText('Cantidad inválida (disponible 3).');
  expect(await posts(backend, '/v1/reservations')).toEqual([]);

  await dialog.getByLabel('Cantidad a reservar').fill('2');
  await dialog.getByRole('button', { name: 'Reservar' }).click();
  await expect(page.getByText('Reservadas 2 u. de Termómetro digital en Sucursal Este para José Pérez (vence en 24 h).')).toBeVisible();
  await expect(dialog).toBeHidden();
  const sent = await posts(backend, '/v1/reservations');
  expect(sent.map((r) => r.body)).toEqual([{
    productId: 'p-ter', branchId: 'b-2', quantity: 2, sourceBranchId: TEST_BRANCH, customerName: 'José Pérez', customerDoc: 'V-12345678',
  }]);
});

test('the catalogue beside the cart: in-stock products of the search, chips, list view kept, alternatives, the strip to offer', async ({ fiscalTill: backend, page, request }) => {
  await onTheCounter(backend, request, page);
  const panel = page.getByRole('region', { name: 'Catálogo' });
  await expect(panel.getByTestId('catalogo-titulo')).toHaveText('Catálogo · activos');
  await expect(page.getByText(/^Para ofrecer \(\d+\)$/)).toBeVisible();
  await searchBox(page).fill('ibupro');
  await expect(panel.getByTestId('catalogo-titulo')).toHaveText('Catálogo · "ibupro"');
  const cards = panel.getByTestId('catalogo-tarjeta');
  await expect(cards).toHaveCount(2);
  await expect(cards.first().locator('[data-tone]')).toHaveText('Stock 4');
  await expect(cards.first().locator('[data-tone]')).toHaveAttribute('data-tone', 'warning');
  await expect(cards.first().locator('[data-tone]')).toHaveClass(/MuiChip-colorWarning/);
  await expect(cards.nth(1).locator('[data-tone]')).toHaveAttribute('data-tone', 'success');
  await searchBox(page).fill('termometro');
  await expect(panel.getByText('No se encontraron productos para "termometro".')).toBeVisible();
  await searchBox(page).fill('ibupro');
  await expect(cards).toHaveCount(2);
  // The search box's list closes when it loses the focus, and the catalogue shows whole.
  await searchBox(page).blur();
  await expect(page.getByRole('listbox', { name: 'Resultados' })).toBeHidden();
  await page.screenshot({ path: `${SHOTS}/pantalla-de-venta-catalogo-1440x900.png` });

  await cards.first().getByRole('button', { name: 'Alternativas' }).click();
  const alternatives = page.getByRole('dialog', { name: /Alternativas/ });
  await expect(alternatives.getByRole('button', { name: /Ibuprofeno 600 mg/ })).toContainText('Mismo principio activo');
  await alternatives.getByRole('button', { name: 'Cerrar' }).click();

  await panel.getByRole('button', { name: 'Lista' }).click();
  await expect(panel.getByTestId('catalogo-fila')).toHaveCount(2);
  await page.reload();
  await expect(page.getByRole('region', { name: 'Catálogo' }).getByRole('button', { name: 'Lista' })).toHaveAttribute('aria-pressed', 'true');
  expect(await page.evaluate(() => localStorage.getItem('pos.catalog.view'))).toBe('list');

  await page.getByRole('button', { name: 'Ocultar' }).click();
  await expect(page.getByRole('button', { name: 'Mostrar' })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem('pos.para-ofrecer.oculta'))).toBe('1');
});

test('«Reservas en esta sucursal»: unreadable offline, "✕" releases, "Vender" puts the 3 reserved units in the cart and the sale posts the reservation', async ({ fiscalTill: backend, page, request }) => {
  await onTheCounter(backend, request, page);
  const menus = page.getByRole('navigation', { name: 'Menús de la caja' });
  const openList = async () => {
    // At this width "Reservas" is a button of its own that opens the list.
    await menus.getByRole('button', { name: 'Reservas' }).click();
    return page.getByRole('dialog', { name: 'Reservas en esta sucursal' });
  };

  await backend.sim.arm({ route: 'GET /v1/reservations', name: 'sin red', drop: true });
  let dialog = await openList();
  await expect(dialog.getByText('Las reservas se consultan en el servidor y ahora no hay conexión. No se puede saber si hay alguna apartada.')).toBeVisible();
  await dialog.getByRole('button', { name: 'Cerrar' }).click();
  await backend.sim.control('DELETE', '/faults');

  dialog = await openList();
  const released = dialog.getByRole('listitem').filter({ hasText: 'Ana Rojas' });
  await expect(released).toContainText('1 u. · Ana Rojas (V-7654321)');
  await released.getByRole('button', { name: '✕' }).click();
  await expect(page.getByText('Reserva liberada (stock devuelto a disponible).')).toBeVisible();
  await expect(released).toBeHidden();
  expect((await posts(backend, '/v1/reservations/rs-liberar/cancel')).map((r) => r.body)).toEqual([{}]);

  const sold = dialog.getByRole('listitem').filter({ hasText: 'José Pérez' });
  await expect(sold).toContainText('Termómetro digital');
  await sold.getByRole('button', { name: 'Vender' }).click();
  await expect(page.getByText('Termómetro digital cargado al carrito para José Pérez. Proceda al cobro.')).toBeVisible();
  await expect(dialog).toBeHidden();
  await expect(page.getByRole('heading', { name: 'José Pérez' })).toBeVisible();
  await expect(page.getByTestId('total-usd')).toHaveText('$24,00');

  expect(await payAndPost(page, backend)).toMatchObject({ reservationId: 'rs-vender', items: [expect.objectContaining({ productId: 'p-ter', quantity: 3 })] });
});

test('a reserved product with a barcode, at stock 0 here: each of its 3 units is scanned, across a reload, no fourth; the sale posts the reservation', async ({ fiscalTill: backend, page, request }) => {
  await onTheCounter(backend, request, page);
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Reservas' }).click();
  const dialog = page.getByRole('dialog', { name: 'Reservas en esta sucursal' });
  await dialog.getByRole('listitem').filter({ hasText: 'María Gómez' }).getByRole('button', { name: 'Vender' }).click();
  await expect(page.getByText('Gasa estéril cargado al carrito para María Gómez. Proceda al cobro.')).toBeVisible();
  await expect(dialog).toBeHidden();
  const cart = page.getByRole('table');
  await expect(cart.getByText('0 de 3 · escanee')).toBeVisible();

  // The search box lists this branch's stock (none) meanwhile: the reserved units stay sellable.
  await searchBox(page).fill('gasa');
  await expect(page.getByRole('listbox', { name: 'Resultados' }).getByText('Agotado')).toBeVisible();
  await searchBox(page).fill('');
  await scan(page, GAUZE_CODE);
  await expect(cart.getByText('1 de 3 · escanee')).toBeVisible();

  await page.reload();
  await expect(cart.getByText('1 de 3 · escanee')).toBeVisible({ timeout: 30_000 });
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await scan(page, GAUZE_CODE);
  await expect(cart.getByText('2 de 3 · escanee')).toBeVisible();
  await scan(page, GAUZE_CODE);
  await expect(cart.getByText('3 de 3 · listo')).toBeVisible();
  await scan(page, GAUZE_CODE);
  await expect(page.getByText('No hay más Gasa estéril para agregar (disponible 3).')).toBeVisible();
  await expect(cart.getByText('3 de 3 · listo')).toBeVisible();
  await expect(page.getByTestId('total-usd')).toHaveText('$4,50');

  expect(await payAndPost(page, backend)).toMatchObject({ reservationId: 'rs-escanear', items: [expect.objectContaining({ productId: 'p-gasa', quantity: 3 })] });
});

test('a reserved product sold under prescription keeps its reserved units through «Va bajo récipe»', async ({ fiscalTill: backend, page, request }) => {
  await onTheCounter(backend, request, page);
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Reservas' }).click();
  const list = page.getByRole('dialog', { name: 'Reservas en esta sucursal' });
  await list.getByRole('listitem').filter({ hasText: 'Luis Mora' }).getByRole('button', { name: 'Vender' }).click();
  const choice = page.getByRole('dialog', { name: 'Va bajo récipe' });
  await choice.getByRole('button', { name: 'Vender sin récipe' }).click();
  await expect(choice).toBeHidden();
  // Nothing of it in stock here: only the 2 reserved units make the line.
  await expect(page.getByTestId('total-usd')).toHaveText('$10,00');

  expect(await payAndPost(page, backend)).toMatchObject({ reservationId: 'rs-receta', items: [expect.objectContaining({ productId: 'p-lora', quantity: 2 })] });
});
