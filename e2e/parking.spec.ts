// Parked sales at the counter through the test host and the back-end simulator: F8 under
// the customer or under a typed reference, the parked sale across a reload, its recovery
// at today's price (the till's own when the live one is late), and two tills of one
// branch passing a sale through the branch tray.
import type { APIRequestContext, Browser, Page } from '@playwright/test';
import { todayInCaracas } from '../page/model/caracas-date';
import { fechaRequeridaPara } from '../page/payments/governing-rate';
import { SIN_IMPRESORA_DE_RECIBOS } from '../page/receipts/send';
import { CART_STORAGE_KEY } from '../page/sales/cart-storage';
import { ROUTES } from '../simulators/backend/server';
import type { SeedData } from '../simulators/backend/state';
import { TEST_BRANCH, TEST_OTHER_KEY, TEST_OTHER_TERMINAL, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { expect, test, type BackendFixture } from './fixtures/backend';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';
import { pressMethodKey } from './fixtures/scanner';
import { startTestHost, tempHostFolders } from './fixtures/test-host';

test.describe.configure({ timeout: 180_000 });

const CUSTOMER_DOC = 'V-12345678';
const SUPERVISOR_PIN = '2468';

function parkingSeed(): SeedData {
  const seed = testSeed({
    products: [{
      id: 'p-gasa', sku: 'GASA-1', name: 'Gasa estéril', activeIngredient: '', presentation: 'Sobre', maker: 'Lab', barcodes: [],
      priceUsd: 10, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
    }],
    lots: [{ id: 'l-1', productId: 'p-gasa', branchId: TEST_BRANCH, lotNumber: 'B1', expiresOn: '2030-01-31', quantity: 40 }],
    customers: [{ id: 'c-1', documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez', customerType: 'retail', isActive: true }],
    rates: [{ rate: 500, effectiveDate: fechaRequeridaPara(todayInCaracas(), new Set()), source: 'BCV' }],
    paymentMethods: [{ id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true }],
  });
  seed.users.push({
    id: 's-1', username: 'supervisora', email: 'supervisora@prueba.demo', fullName: 'Supervisora', password: 'secreta2', pin: SUPERVISOR_PIN,
    role: 'supervisor', permissions: ['pos.line.remove'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
  });
  seed.terminals = seed.terminals.map((t) => ({ ...t, code: t.id === TEST_TERMINAL ? 'CAJA-01' : 'CAJA-02', name: t.id === TEST_TERMINAL ? 'CAJA-01' : 'CAJA-02' }));
  return seed;
}
test.use({ seed: async ({}, use) => use(parkingSeed()) });

type Till = Pick<BackendFixture, 'host' | 'sim'>;

/** The till paired as `terminalId` with its shift open and the cashier signed in, on the sales screen. */
async function onTheCounter(till: Till, request: APIRequestContext, page: Page, terminalId = TEST_TERMINAL) {
  const code = terminalId === TEST_TERMINAL ? 'CAJA-01' : 'CAJA-02';
  if (terminalId === TEST_TERMINAL) await pairTill(till, request);
  else await pairTill(till, request, { apiKey: TEST_OTHER_KEY, terminalId, branchId: TEST_BRANCH, terminalCode: code });
  const token = await cashierToken(till as BackendFixture);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await till.sim.control('POST', '/records/cashSessions', {
    id: `cs-${terminalId}`, terminalId, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  await sql(till, request, "INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await sql(till, request, "INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, ?, ?, 1, datetime('now'))", [terminalId, TEST_BRANCH, code, code]);
  await page.goto(harnessUrl(till as BackendFixture, '/dashboard'));
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
}

const searchBox = (page: Page) => page.getByLabel('Omnibar (F4) — Venta Activa');
const toast = (page: Page, text: string | RegExp) => page.locator('[data-sonner-toast]').filter({ hasText: text });
const parkedRows = (till: Till, request: APIRequestContext) =>
  sql(till, request, 'SELECT doc_ref, payload_json FROM local_suspended_tickets ORDER BY created_at');

async function typeInSearch(page: Page, text: string) {
  await searchBox(page).focus();
  await page.keyboard.type(text, { delay: 40 });
}

async function attachCustomer(page: Page) {
  await typeInSearch(page, 'V12345678');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { name: 'José Pérez' })).toBeVisible();
}

async function addGauze(page: Page) {
  await typeInSearch(page, 'gasa');
  await expect(page.getByRole('option', { name: /Gasa estéril/ })).toBeVisible();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('table').getByText('Gasa estéril')).toBeVisible();
}

/** Shift+F8, the list open. */
async function openList(page: Page) {
  await page.keyboard.press('Shift+F8');
  const list = page.getByRole('dialog', { name: 'Ventas parqueadas' });
  await expect(list).toBeVisible();
  return list;
}

test('F8 parks under the customer, or under a reference of 2 or more characters in capitals; both survive a reload and come back at today\'s price; a discard asks a supervisor; a paid sale cannot be left for another till', async ({ backend, request, page }) => {
  await onTheCounter(backend, request, page);

  await attachCustomer(page);
  await addGauze(page);
  await page.keyboard.press('F8');
  await expect(toast(page, `Venta parqueada: ${CUSTOMER_DOC}`)).toBeVisible();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect(page.getByText('El carrito está vacío')).toBeVisible();

  await addGauze(page);
  await page.keyboard.press('F8');
  const ask = page.getByRole('dialog', { name: 'Suspender Ticket' });
  await expect(ask.getByText('El ticket actual no tiene cliente asociado. Asigne una cédula o referencia para recuperarlo más tarde.')).toBeVisible();
  await ask.getByLabel('Referencia').fill('a');
  await page.keyboard.press('Enter');
  await expect(ask.getByText('Escriba al menos 2 caracteres para poder encontrarla después.')).toBeVisible();
  await ask.getByLabel('Referencia').fill('sra camisa roja');
  await ask.getByRole('button', { name: 'Guardar (Enter)' }).click();
  await expect(toast(page, 'Venta parqueada: SRA CAMISA ROJA')).toBeVisible();
  await expect(ask).toBeHidden();
  await expect.poll(async () => (await parkedRows(backend, request)).map((r) => r.doc_ref)).toEqual([CUSTOMER_DOC, 'SRA CAMISA ROJA']);

  await page.reload();
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await expect(page.getByRole('button', { name: '2 tickets parqueados · ver la lista (Shift+F8)' })).toBeVisible();

  // The price rose while it was parked; the local catalogue is fresh, so it answers.
  await sql(backend, request, "UPDATE products SET current_price_usd = 11 WHERE id = 'p-gasa'");
  const list = await openList(page);
  await list.getByLabel('Buscar por cédula o referencia').fill('camisa');
  await expect(list.getByRole('button', { name: 'SRA CAMISA ROJA' })).toBeVisible();
  await expect(list.getByRole('button', { name: CUSTOMER_DOC })).toHaveCount(0);
  await page.keyboard.press('Enter');
  await expect(list).toBeHidden();
  await expect(toast(page, 'Venta recuperada.')).toBeVisible();
  await expect(toast(page, 'Cambió el precio desde que se parqueó. Se cobra el vigente: Gasa estéril: $10,00 → $11,00')).toBeVisible();
  await expect(page.getByTestId('total-usd')).toHaveText('$11,00');
  await expect(page.getByRole('button', { name: '1 ticket parqueado · ver la lista (Shift+F8)' })).toBeVisible();
  await expect.poll(async () => (await parkedRows(backend, request)).map((r) => r.doc_ref)).toEqual([CUSTOMER_DOC]);

  // Another pick over a sale in progress is refused: nothing on screen is replaced.
  await typeInSearch(page, CUSTOMER_DOC);
  await page.getByRole('option', { name: /Recuperar Venta: V-12345678/ }).click();
  await expect(toast(page, 'Hay una venta en curso. Parquéela (F8) o límpiela antes de recuperar otra.')).toBeVisible();
  await expect(page.getByRole('button', { name: '1 ticket parqueado · ver la lista (Shift+F8)' })).toBeVisible();

  // The older one is discarded behind a supervisor's PIN.
  const list2 = await openList(page);
  await list2.getByRole('button', { name: CUSTOMER_DOC }).getByRole('button', { name: 'Descartar (requiere supervisor)' }).click();
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await expect(pin.getByText(`descartar la venta parqueada ${CUSTOMER_DOC}`, { exact: false })).toBeVisible();
  await pin.getByLabel('PIN').fill(SUPERVISOR_PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  await expect(toast(page, `Parqueada descartada: ${CUSTOMER_DOC}`)).toBeVisible();
  await expect(list2.getByText('No hay ventas parqueadas en esta caja.')).toBeVisible();
  await list2.getByRole('button', { name: 'Cerrar' }).click();
  await expect.poll(async () => (await parkedRows(backend, request)).length).toBe(0);

  // Paid in bolivar cash and parked again: money waits in it, and it cannot go to another till.
  await attachCustomer(page);
  await page.keyboard.press('ArrowDown');
  await expect(searchBox(page)).not.toBeFocused();
  await pressMethodKey(page, '1');
  const cash = page.getByRole('dialog');
  await expect(cash.getByLabel('Monto en Bs')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(cash).toBeHidden();
  await page.keyboard.press('F8');
  await expect(toast(page, `Venta parqueada: ${CUSTOMER_DOC}`)).toBeVisible();
  const paid = await openList(page);
  await expect(paid.getByText('Hay $11,00 cobrado esperando en estas ventas. La caja no cierra hasta que se terminen o se devuelva el dinero.')).toBeVisible();
  await expect(paid.getByRole('button', { name: CUSTOMER_DOC }).getByText('Cobrado $11,00')).toBeVisible();
  await expect(paid.getByText('Tiene $11,00 cobrados. Para pasarla a otra caja, recupérela y quite o anule esos pagos: si no, el cobro quedaría en esta caja y la factura en la otra, y ningún cierre cuadraría.')).toBeVisible();
  await expect(paid.getByRole('button', { name: 'Dejar en espera para otra caja' })).toBeDisabled();
  // No receipt printer is set up here: the bag label says so.
  await paid.getByRole('button', { name: CUSTOMER_DOC }).getByRole('button', { name: 'Imprimir etiqueta para la bolsa' }).click();
  await expect(toast(page, `No se pudo imprimir: ${SIN_IMPRESORA_DE_RECIBOS}`)).toBeVisible();
});

test('a live price later than 4 s gives way to the till\'s own', async ({ backend, request, page }) => {
  await onTheCounter(backend, request, page);
  // A stale catalogue: the counter asks the back end for the price.
  await sql(backend, request, "UPDATE sync_metadata SET last_pulled_at = '2020-01-01T00:00:00.000Z' WHERE table_name = 'products'");
  await addGauze(page);
  await page.keyboard.press('F8');
  await page.getByRole('dialog', { name: 'Suspender Ticket' }).getByLabel('Referencia').fill('tarde');
  await page.keyboard.press('Enter');
  await expect(toast(page, 'Venta parqueada: TARDE')).toBeVisible();

  await sql(backend, request, "UPDATE products SET current_price_usd = 11 WHERE id = 'p-gasa'");
  const product = backend.sim.server.state.seed.products.find((p) => p.id === 'p-gasa');
  if (product) product.priceUsd = 12;
  await backend.sim.control('DELETE', '/requests');
  await backend.sim.arm({ route: 'GET /v1/prices/effective', name: 'precio tarde', delayMs: 5_000 });
  const list = await openList(page);
  await list.getByRole('button', { name: 'Recuperar' }).click();
  // The till gives the late price 4 s before it prices with its own: a busy machine needs more than the usual wait.
  await expect(toast(page, 'Cambió el precio desde que se parqueó. Se cobra el vigente: Gasa estéril: $10,00 → $11,00')).toBeVisible({ timeout: 20_000 });
  await expect(page.getByTestId('total-usd')).toHaveText('$11,00');
  expect((await backend.sim.requests()).filter((r) => r.path === '/v1/prices/effective')).toHaveLength(1);
});

/** Every call to the back end has its connection cut until the faults are cleared. */
async function networkLost(sim: BackendFixture['sim']) {
  for (const { method, pattern } of ROUTES) await sim.arm({ route: `${method} ${pattern}`, name: 'sin red', drop: true });
}

async function secondTill(backend: BackendFixture, request: APIRequestContext, browser: Browser) {
  const folders = tempHostFolders();
  const host = await startTestHost(folders, { env: { VELTO_BACKEND_URL: backend.sim.url } });
  const page = await (await browser.newContext()).newPage();
  const till = { host, sim: backend.sim };
  await onTheCounter(till, request, page, TEST_OTHER_TERMINAL);
  return { till, page, stop: async () => { await page.context().close(); await host.stop(); folders.dispose(); } };
}

test('CAJA-01 leaves a sale in the branch tray and CAJA-02 takes it; a sale nobody takes comes back once', async ({ backend, request, page, browser }) => {
  await onTheCounter(backend, request, page);
  const other = await secondTill(backend, request, browser);
  try {
    await attachCustomer(page);
    await addGauze(page);
    await page.keyboard.press('F8');
    await expect(toast(page, `Venta parqueada: ${CUSTOMER_DOC}`)).toBeVisible();

    // Offline the sale stays here, with the reason.
    await networkLost(backend.sim);
    let list = await openList(page);
    await expect(list.getByText('Sin conexión con el servidor: la bandeja de la sucursal no se puede consultar ahora.')).toBeVisible();
    await expect(list.getByText('Sin conexión con el servidor: pasar una venta a otra caja necesita red. La venta sigue parqueada en esta caja.')).toBeVisible();
    await expect(list.getByRole('button', { name: 'Dejar en espera para otra caja' })).toBeDisabled();
    await backend.sim.control('DELETE', '/faults');
    await list.getByRole('button', { name: 'Cerrar' }).click();

    list = await openList(page);
    await expect(list.getByText('No hay ventas en espera en la bandeja de la sucursal.')).toBeVisible();
    await list.getByRole('button', { name: 'Dejar en espera para otra caja' }).click();
    const leave = page.getByRole('dialog', { name: 'Dejar en espera para otra caja' });
    await expect(leave.getByText(`${CUSTOMER_DOC} · 1 ítem(s) · $10,00`)).toBeVisible();
    await leave.getByLabel('Nota para la otra caja (opcional)').fill('Paga con punto en la caja 2');
    await leave.getByRole('button', { name: 'Dejar en espera' }).click();
    await expect(toast(page, `La venta ${CUSTOMER_DOC} quedó en espera para otra caja de esta sucursal.`)).toBeVisible();
    await expect.poll(async () => (await parkedRows(backend, request)).length).toBe(0);
    await expect(list.getByText('No hay ventas parqueadas en esta caja.')).toBeVisible();
    await list.getByRole('button', { name: 'Cerrar' }).click();

    // CAJA-02 sees it and takes it: it loads without the other till's payments or identity.
    const otherList = await openList(other.page);
    const waiting = otherList.getByRole('listitem', { name: CUSTOMER_DOC });
    await expect(waiting.getByText('De CAJA-01 · la dejó Cajera de Prueba · recién')).toBeVisible();
    await expect(waiting.getByText('Nota: Paga con punto en la caja 2')).toBeVisible();
    await waiting.getByRole('button', { name: 'Tomar' }).click();
    await expect(toast(other.page, 'Venta tomada de CAJA-01 (la dejó Cajera de Prueba). Se cobra en esta caja.')).toBeVisible();
    await expect(toast(other.page, 'Nota de la otra caja: Paga con punto en la caja 2')).toBeVisible();
    await expect(other.page.getByRole('table').getByText('Gasa estéril')).toBeVisible();
    await expect(other.page.getByRole('heading', { name: 'José Pérez' })).toBeVisible();
    await expect.poll(async () => JSON.parse(await other.page.evaluate((key) => localStorage.getItem(key) ?? '{}', CART_STORAGE_KEY)).identidad ?? null).toBeNull();

    // CAJA-01 leaves another one; nobody takes it in time and it comes back, once.
    await addGauze(page);
    await page.keyboard.press('F8');
    await page.getByRole('dialog', { name: 'Suspender Ticket' }).getByLabel('Referencia').fill('sra camisa roja');
    await page.keyboard.press('Enter');
    list = await openList(page);
    await list.getByRole('button', { name: 'Dejar en espera para otra caja' }).click();
    await page.getByRole('dialog', { name: 'Dejar en espera para otra caja' }).getByRole('button', { name: 'Dejar en espera' }).click();
    await expect(toast(page, 'La venta SRA CAMISA ROJA quedó en espera para otra caja de esta sucursal.')).toBeVisible();
    await backend.sim.control('POST', '/bandeja', { horasEnLaBandeja: 0 });
    await list.getByRole('button', { name: 'Cerrar' }).click();
    list = await openList(page);
    await expect(toast(page, 'Volvió a esta caja la venta SRA CAMISA ROJA: ninguna otra caja la tomó.')).toBeVisible();
    const back = list.getByRole('button', { name: 'SRA CAMISA ROJA' });
    await expect(back.getByText('Volvió de la bandeja')).toBeVisible();
    const recoger = async () => (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/recoger')).length;
    await expect.poll(recoger).toBe(1);
    await list.getByRole('button', { name: 'Cerrar' }).click();
    list = await openList(page);
    await expect(list.getByRole('button', { name: 'SRA CAMISA ROJA' })).toHaveCount(1);
    await expect.poll(async () => (await parkedRows(backend, request)).map((r) => r.doc_ref)).toEqual(['SRA CAMISA ROJA']);
  } finally {
    await other.stop();
  }
});
