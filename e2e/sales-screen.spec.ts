// The sales screen at "/dashboard" through the test host, with the back-end simulator and
// the fiscal printer simulator: a sale of a product that must be scanned, sold on the keyboard
// from the search box to the finished ticket, its post, and the ticket of a sale whose post
// was lost on the way.
import type { APIRequestContext, Page } from '@playwright/test';
import { BUFFER_RESET_MS } from '../page/kit/scanner/use-barcode-scanner';
import { ROUTES } from '../simulators/backend/server';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { todayInCaracas } from '../page/model/caracas-date';
import { fechaRequeridaPara } from '../page/payments/governing-rate';
import type { BackendFixture } from './fixtures/backend';
import { expect, test, type FiscalTillFixture } from './fixtures/fiscal-printer';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';
import { pressMethodKey, scan, SCANNER_GAP_MS } from './fixtures/scanner';

const BARCODE = '7591234500031';
const SHIFT = 'cs-pantalla-1';
const SERIAL = 'ZPA2000343'; // the simulated printer's own
const SUPERVISOR_PIN = '2468';

test.describe.configure({ timeout: 180_000 });

// The catalogue, the rate, cash and the customer come from the simulator, as the till pulls them.
test.use({
  seed: async ({}, use) => {
    const governing = fechaRequeridaPara(todayInCaracas(), new Set());
    const seed = testSeed({
      products: [{
        id: 'p-gasa', sku: 'GASA-1', name: 'Gasa estéril', activeIngredient: '', presentation: 'Sobre', maker: 'Lab', barcodes: [BARCODE],
        priceUsd: 1.16, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
      }],
      lots: [{ id: 'l-1', productId: 'p-gasa', branchId: TEST_BRANCH, lotNumber: 'B1', expiresOn: '2030-01-31', quantity: 40 }],
      rates: [{ rate: 500, effectiveDate: governing, source: 'BCV' }],
      paymentMethods: [{ id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true }],
      customers: [{ id: 'c-1', documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez', customerType: 'retail', isActive: true }],
    });
    seed.users.push({
      id: 's-1', username: 'supervisora', email: 'supervisora@prueba.demo', fullName: 'Supervisora', password: 'secreta2', pin: SUPERVISOR_PIN,
      role: 'supervisor', permissions: ['pos.void', 'pos.line.remove'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
    });
    await use(seed);
  },
});

/** The paired till with its shift and the cashier signed in. */
async function onTheCounter(backend: BackendFixture, request: APIRequestContext, page: Page) {
  await pairTill(backend, request);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await backend.sim.control('POST', '/records/cashSessions', {
    id: SHIFT, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  const run = (query: string, values: unknown[] = []) => sql(backend, request, query, values);
  await run("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await run("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
}

/** The simulated printer bound to the till. */
async function bindPrinter({ host, printer, sim }: FiscalTillFixture, request: APIRequestContext) {
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  for (const [key, value] of [['enabled', true], ['port', printer.port], ['pairedFiscalSerial', SERIAL]] as const) {
    expect(await host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value })).toHaveProperty('ok');
  }
  expect(await host.ipc(request, 'store|save', { path: '.fiscal.dat' })).toHaveProperty('ok');
}

/** The network lost: every call to the back end has its connection cut until `networkBack`. */
async function networkLost(backend: BackendFixture) {
  for (const { method, pattern } of ROUTES) await backend.sim.arm({ route: `${method} ${pattern}`, name: 'sin red', drop: true });
}
const networkBack = (backend: BackendFixture) => backend.sim.control('DELETE', '/faults');

const searchBox = (page: Page) => page.getByLabel('Omnibar (F4) — Venta Activa');
const salePosts = async (backend: BackendFixture) =>
  (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');

/** On the sales screen with the customer attached and two units of the product, one scanned. */
async function oneOfTwoScanned(backend: BackendFixture, page: Page) {
  await page.goto(harnessUrl(backend, '/dashboard'));
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
  await searchBox(page).focus();
  // A person's typing, slower than a scanner's burst.
  await page.keyboard.type('V12345678', { delay: 60 });
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { name: 'José Pérez' })).toBeVisible();
  await page.keyboard.type('2*', { delay: 60 });
  await expect(page.getByText('x2', { exact: true })).toBeVisible();
  // The scanner reads keys closer than BUFFER_RESET_MS to the last typed one as the same burst:
  // the scanner comes later than that, its burst stamped back from the moment it is sent.
  await page.waitForTimeout(BUFFER_RESET_MS + SCANNER_GAP_MS * (BARCODE.length + 1) + 30);
  await scan(page, BARCODE);
  const scanned = page.getByRole('dialog', { name: 'Producto escaneado' });
  await expect(scanned.getByRole('button', { name: 'Agregar al carrito' })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(scanned).toBeHidden();
  await expect(page.getByText('1 de 2 · escanee')).toBeVisible();
}

/** The second unit scanned, bolivar cash by keys, F2 and the first document by Enter. */
async function payAndEmit(page: Page, document: 'first' | 'Facturar después', beforeF2: () => Promise<unknown> = async () => {}) {
  await scan(page, BARCODE);
  await expect(page.getByText('2 de 2 · listo')).toBeVisible();
  // ↓ leaves the search box, and the first method's digit opens it with the amount ready.
  await page.keyboard.press('ArrowDown');
  await expect(searchBox(page)).not.toBeFocused();
  await pressMethodKey(page, '1');
  const cash = page.getByRole('dialog');
  await expect(cash.getByLabel('Monto en Bs')).toBeFocused();
  await expect(cash.getByLabel('Monto en Bs')).toHaveValue(/1\.?160,00|1160/);
  await page.keyboard.press('Enter');
  await expect(cash).toBeHidden();
  await expect(page.getByRole('region', { name: 'Totales' }).getByText('Saldo Restante').locator('..')).toContainText('Bs. 0,00');
  await beforeF2();
  await page.keyboard.press('F2');
  const choice = page.getByRole('dialog', { name: 'Documento' });
  if (document === 'first') {
    await expect(choice.getByRole('button', { name: 'Factura', exact: true })).toBeFocused();
    await page.keyboard.press('Enter');
  } else {
    await choice.getByRole('button', { name: 'Facturar después' }).click();
  }
}

/** A sale posted online with "Facturar después": its finished ticket, open. */
async function postedWithoutDocument(backend: BackendFixture, request: APIRequestContext, page: Page) {
  await onTheCounter(backend, request, page);
  await oneOfTwoScanned(backend, page);
  await payAndEmit(page, 'Facturar después');
  const ticket = page.getByRole('dialog').filter({ hasText: 'Total cobrado' });
  await expect(ticket.getByText(/^Procesado correctamente/)).toBeVisible({ timeout: 30_000 });
  return ticket;
}
const voidPosts = async (backend: BackendFixture) =>
  (await backend.sim.requests()).filter((r) => r.method === 'POST' && /\/v1\/sales\/tickets\/[^/]+\/void/.test(r.path));

test('a sale on the keyboard: scan-required units, the totals, cash, F2 and "Factura", the ticket and one post', async ({ fiscalTill, page, request }) => {
  await onTheCounter(fiscalTill, request, page);
  await bindPrinter(fiscalTill, request);
  const before = (await fiscalTill.printer.state()).last_invoice;
  await oneOfTwoScanned(fiscalTill, page);

  await expect(page.getByText('por escanear', { exact: true })).toBeVisible();
  await expect(page.getByText('Incluye 1 unidad por escanear')).toBeVisible();
  await expect(page.getByText('Total a Pagar')).toBeVisible();
  await expect(page.getByTestId('total-bs')).toHaveText('Bs. 1.160,00');
  await expect(page.getByTestId('total-usd')).toHaveText('$2,32');
  const totals = page.getByRole('region', { name: 'Totales' });
  await expect(totals.getByText('Base Imponible (G):').locator('..')).toContainText('Bs. 1.000,00');
  await expect(totals.getByText('IVA (16%):').locator('..')).toContainText('Bs. 160,00');

  // ↓ leaves the search box onto the newest line; a method key asks for the unit still to scan.
  await page.keyboard.press('ArrowDown');
  await expect(searchBox(page)).not.toBeFocused();
  await pressMethodKey(page, '1');
  await expect(page.getByText('Escanee primero las unidades de Gasa estéril.')).toBeVisible();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await page.keyboard.press('Delete');
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await expect(pin.getByText('eliminar un ítem del carrito', { exact: false })).toBeVisible();
  await pin.getByRole('button', { name: 'Cancelar' }).click();
  await expect(pin).toBeHidden();
  await expect(searchBox(page)).toBeFocused();

  await payAndEmit(page, 'first');
  const ticket = page.getByRole('dialog').filter({ hasText: 'Total cobrado' });
  await expect(ticket.getByText(/^Procesado correctamente/)).toBeVisible({ timeout: 30_000 });
  const after = await fiscalTill.printer.state();
  expect(after.last_invoice).toBe(before + 1);
  await expect(ticket.getByText(`Factura fiscal Nº ${after.last_invoice}`)).toBeVisible();
  await expect(ticket).toContainText('$2,32');
  await expect(ticket).toContainText('Bs. 1.160,00');
  await expect(ticket.getByRole('button', { name: 'Anular' })).toHaveCount(0);

  const posts = await salePosts(fiscalTill);
  expect(posts).toHaveLength(1);
  expect(posts[0]?.idempotencyKey).toBeTruthy();
  expect(posts[0]?.body).toMatchObject({
    clientUuid: posts[0]?.idempotencyKey,
    items: [expect.objectContaining({ productId: 'p-gasa', quantity: 2 })],
    payments: [expect.objectContaining({ paymentMethod: 'EFECTIVO_BS', amountBs: 1160 })],
    emittedDocuments: [expect.objectContaining({ documentNumber: String(after.last_invoice) })],
  });

  await expect(ticket.getByRole('button', { name: 'Continuar' })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(ticket).toBeHidden();
  await expect(searchBox(page)).toBeFocused();
  await expect(page.getByText('El carrito está vacío')).toBeVisible();
});

test('a reload right after a scan keeps the scanned unit', async ({ fiscalTill, page, request }) => {
  await onTheCounter(fiscalTill, request, page);
  await oneOfTwoScanned(fiscalTill, page);
  await scan(page, BARCODE);
  await expect(page.getByText('2 de 2 · listo')).toBeVisible();
  await page.reload();
  await expect(page.getByText('2 de 2 · listo')).toBeVisible({ timeout: 30_000 });
  await expect(page.getByRole('heading', { name: 'José Pérez' })).toBeVisible();
});

test('the post lost on the way: the ticket waits "OFFLINE" with the till offline, then the upload pass saves it once', async ({ fiscalTill, page, request }) => {
  test.setTimeout(240_000); // the upload pass backs off after the lost network before it tries again
  await onTheCounter(fiscalTill, request, page);
  await oneOfTwoScanned(fiscalTill, page);
  await payAndEmit(page, 'Facturar después', () => networkLost(fiscalTill));

  const ticket = page.getByRole('dialog').filter({ hasText: 'Total cobrado' });
  await expect(ticket.getByText('OFFLINE', { exact: true })).toBeVisible({ timeout: 30_000 });
  await expect(ticket.getByText('Se sincronizará al volver la conexión')).toBeVisible();
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Sin conexión');
  await expect(page.getByTestId('chip-pendientes')).toHaveText('1 pendiente');
  expect(await salePosts(fiscalTill)).not.toHaveLength(0); // it left, and was lost

  await networkBack(fiscalTill);
  await expect(ticket.getByText('GUARDADA', { exact: true })).toBeVisible({ timeout: 90_000 });
  await expect(ticket.getByText(/^Ya está en el servidor · Ticket #\S+$/)).toBeVisible();
  const tally = (await fiscalTill.sim.control('GET', '/sales')) as { perClientUuid: Record<string, number> };
  expect(Object.values(tally.perClientUuid)).toEqual([1]);
});

test('"Facturar después" then "Anular": five characters of reason and the PIN send the void with its reason and cashier', async ({ fiscalTill, page, request }) => {
  const ticket = await postedWithoutDocument(fiscalTill, request, page);
  await ticket.getByRole('button', { name: 'Anular' }).click();
  const reason = ticket.getByLabel('Motivo (mín. 5 caracteres)');
  const go = ticket.getByRole('button', { name: 'Continuar con PIN' });
  await reason.fill('Erro');
  await expect(go).toBeDisabled();
  await reason.fill('Error');
  await expect(go).toBeEnabled();
  await go.click();
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await pin.getByLabel('PIN').fill(SUPERVISOR_PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();

  await expect(page.getByText(/^Ticket #\S+ anulado/)).toBeVisible({ timeout: 30_000 });
  const voids = await voidPosts(fiscalTill);
  expect(voids).toHaveLength(1);
  expect(voids[0]?.body).toMatchObject({ reason: 'Error', cashierUserId: expect.any(String) });
});

test('offline, a posted ticket is not voided: the reason the till gives, and nothing sent', async ({ fiscalTill, page, request }) => {
  const ticket = await postedWithoutDocument(fiscalTill, request, page);

  // The network goes, and the browser says so.
  await networkLost(fiscalTill);
  await page.evaluate(() => window.dispatchEvent(new Event('offline')));
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Sin conexión');
  const offline = 'Esta venta ya está en el servidor: sin conexión no se puede anular. Anúlela cuando vuelva la conexión.';
  await expect(ticket.getByText(offline)).toBeVisible();
  await ticket.getByRole('button', { name: 'Anular' }).click();
  await ticket.getByLabel('Motivo (mín. 5 caracteres)').fill('Error de cobro');
  await ticket.getByRole('button', { name: 'Continuar con PIN' }).click();
  await expect(page.getByRole('dialog', { name: 'Autorización requerida' })).toHaveCount(0);
  await expect(page.getByText(offline)).not.toHaveCount(0);
  expect(await voidPosts(fiscalTill)).toEqual([]);
});
