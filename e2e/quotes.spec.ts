// Quotes through the test host and the back-end simulator at a dollar rate of 500: one saved
// online as a PDF in Downloads, one saved without the back end and uploaded later, a refusal,
// and one with a supervised discount loaded at the counter with its lines to scan; quotes the
// office issued that cannot be charged at their prices (used, expired) or cannot be loaded.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import bcrypt from 'bcryptjs';
import type { APIRequestContext, Page } from '@playwright/test';
import { todayInCaracas } from '../page/model/caracas-date';
import { fechaRequeridaPara } from '../page/payments/governing-rate';
import type { SeedData } from '../simulators/backend/state';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { expect, test, type BackendFixture } from './fixtures/backend';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';
import { scan } from './fixtures/scanner';

test.describe.configure({ timeout: 180_000 });

const INSURER = 'Seguros La Previsora';
const INSURER_DOC = 'J-123456789';
const SUPERVISOR_PIN = '2468';

function quotesSeed(): SeedData {
  const seed = testSeed({
    products: [{
      id: 'p-acet', sku: 'ACET-500', name: 'Acetaminofén 500 mg', activeIngredient: '', presentation: 'Caja x 20', maker: 'Lab', barcodes: ['7591234500031'],
      priceUsd: 11.6, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
    }],
    lots: [{ id: 'l-1', productId: 'p-acet', branchId: TEST_BRANCH, lotNumber: 'A1', expiresOn: '2030-01-31', quantity: 40 }],
    customers: [{ id: 'c-ins', documentType: 'J', documentNumber: '123456789', fullName: INSURER, customerType: 'corporativo', isActive: true }],
    rates: [{ rate: 500, effectiveDate: fechaRequeridaPara(todayInCaracas(), new Set()), source: 'BCV' }],
  });
  seed.users.push({
    id: 's-1', username: 'supervisora', email: 'supervisora@prueba.demo', fullName: 'Supervisora', password: 'secreta2', pin: SUPERVISOR_PIN,
    role: 'supervisor', permissions: ['pos.discount.override'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
  });
  return seed;
}
test.use({ seed: async ({}, use) => use(quotesSeed()) });

async function onTheCounter(backend: BackendFixture, request: APIRequestContext, page: Page, { shift = true } = {}) {
  await pairTill(backend, request);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  if (shift) {
    await backend.sim.control('POST', '/records/cashSessions', {
      id: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
    });
  }
  await sql(backend, request, "INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await sql(backend, request, "INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-01', 'CAJA-01', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
  await sql(backend, request, "INSERT INTO local_supervisors (id, full_name, pin_hash, permissions_json, cached_at) VALUES ('s-1', 'Supervisora', ?, ?, datetime('now'))",
    [bcrypt.hashSync(SUPERVISOR_PIN, 4), JSON.stringify(['pos.discount.override'])]);
  await page.goto(harnessUrl(backend, '/dashboard'));
  if (shift) await expect(page.getByLabel('Omnibar (F4) — Venta Activa')).toBeFocused({ timeout: 30_000 });
  else await expect(page.getByRole('heading', { name: 'Abrir caja' })).toBeVisible({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
}

const toast = (page: Page, text: string | RegExp) => page.locator('[data-sonner-toast]').filter({ hasText: text });
const quotePosts = async (backend: BackendFixture) =>
  (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/quotes');

async function openNewQuote(page: Page) {
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Documentos' }).click();
  await page.getByRole('menuitem', { name: /Nueva cotización/ }).click();
  const dialog = page.getByRole('dialog', { name: 'Nueva cotización' });
  await expect(dialog).toBeVisible();
  return dialog;
}

async function fillInsurerWithProduct(page: Page, quantity: string) {
  const dialog = await openNewQuote(page);
  await dialog.getByLabel('RIF / C.I.').fill(INSURER_DOC);
  await dialog.getByLabel('Contacto / dirección (opcional)').focus();
  await expect(dialog.getByLabel('Dirigido a (nombre)')).toHaveValue(INSURER);
  await expect(dialog.getByLabel('Dirigido a (nombre)')).toBeDisabled();
  await expect(dialog.getByText(`Al releerla, el carrito queda con ${INSURER}`)).toBeVisible();
  await dialog.getByLabel('Buscar por nombre o código (o escanear)').fill('acetam');
  await dialog.getByRole('button', { name: /Acetaminofén 500 mg/ }).click();
  await dialog.getByTestId('linea-de-cotizacion').first().getByLabel('Cant.').fill(quantity);
  return dialog;
}

const pdfText = (path: string) => execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });

test('online: the PDF lands in Downloads with the quote\'s text, one post under its key; the validity defaults a week ahead and a past date is refused', async ({ backend, request, page }) => {
  await onTheCounter(backend, request, page);
  const dialog = await fillInsurerWithProduct(page, '1');
  const week = new Date(`${todayInCaracas()}T12:00:00Z`);
  week.setUTCDate(week.getUTCDate() + 7);
  await expect(dialog.getByLabel('Válida hasta (vigencia)')).toHaveValue(week.toISOString().slice(0, 10));
  await dialog.getByRole('button', { name: 'Agregar ítem libre' }).click();
  const free = dialog.getByTestId('linea-de-cotizacion').nth(1);
  await free.getByLabel('Descripción').fill('Nebulización');
  await free.getByLabel('P. Unit (USD)').fill('11.6');
  await expect(dialog.getByText('Total: $23,20')).toBeVisible();

  await dialog.getByLabel('Válida hasta (vigencia)').fill('2020-01-01');
  await dialog.getByRole('button', { name: 'Guardar y generar PDF' }).click();
  await expect(dialog.getByText('La vigencia ya pasó: la cotización nacería vencida.')).toBeVisible();
  expect(await quotePosts(backend)).toHaveLength(0);

  await dialog.getByLabel('Válida hasta (vigencia)').fill(week.toISOString().slice(0, 10));
  await dialog.getByRole('button', { name: 'Guardar y generar PDF' }).click();
  const saved = toast(page, /Cotización COT-\d{4}-\d{6} guardada · PDF en Descargas\./);
  await expect(saved).toBeVisible();
  await expect(saved.getByRole('button', { name: 'Abrir' })).toBeVisible();
  const number = /COT-\d{4}-\d{6}/.exec((await saved.textContent()) ?? '')![0];

  const posts = await quotePosts(backend);
  expect(posts).toHaveLength(1);
  expect(posts[0]).toMatchObject({ idempotencyKey: expect.any(String), body: { enLinea: true, recipientName: INSURER } });
  const file = join(backend.host.folders.downloadDir, `Cotizacion-${number}.pdf`);
  await expect.poll(() => existsSync(file)).toBe(true);
  const text = pdfText(file);
  for (const expected of ['COTIZACIÓN', number, 'Dirigido a:', INSURER, 'Acetaminofén 500 mg', 'Nebulización']) expect(text).toContain(expected);
  expect(text).toMatch(/TOTAL \(USD\):\s+\$ 23,20/);
  expect(text).toMatch(/TOTAL \(Bs\):\s+Bs 11\.600,00/);
  if (process.env.QUOTE_PDF_PNG) execFileSync('pdftoppm', ['-png', '-r', '80', '-singlefile', file, process.env.QUOTE_PDF_PNG]);
});

test('offline: numbered COT- and the provisional number, pending, then uploaded under the same key; a refusal shows its message and keeps nothing', async ({ backend, request, page }) => {
  await onTheCounter(backend, request, page);
  await backend.sim.arm({ route: 'POST /v1/quotes', status: 422, body: { message: 'Destinatario bloqueado por el seguro.' }, times: 1 });
  let dialog = await fillInsurerWithProduct(page, '1');
  await dialog.getByRole('button', { name: 'Guardar y generar PDF' }).click();
  await expect(dialog.getByText('No se pudo generar la cotización: Destinatario bloqueado por el seguro.')).toBeVisible();
  expect(await sql(backend, request, 'SELECT id FROM local_quotes')).toEqual([]);
  await dialog.getByRole('button', { name: 'Cancelar' }).click();

  await backend.sim.arm({ route: 'POST /v1/quotes', drop: true });
  dialog = await fillInsurerWithProduct(page, '1');
  await dialog.getByRole('button', { name: 'Guardar y generar PDF' }).click();
  const saved = toast(page, /Cotización COT-\S+ guardada · se enviará al servidor cuando vuelva la conexión · PDF en Descargas\./);
  await expect(saved).toBeVisible();
  const number = /COT-\S+/.exec((await saved.textContent()) ?? '')![0];
  expect(pdfText(join(backend.host.folders.downloadDir, `Cotizacion-${number}.pdf`))).toContain(number);
  const [row] = await sql(backend, request, 'SELECT id, sync_status, quote_number, provisional_number FROM local_quotes') as Record<string, unknown>[];
  expect(row).toMatchObject({ sync_status: 'pending', quote_number: null, provisional_number: number });
  await backend.sim.control('DELETE', '/faults');

  await expect.poll(async () => (await sql(backend, request, 'SELECT sync_status FROM local_quotes'))[0], { timeout: 90_000 })
    .toMatchObject({ sync_status: 'synced' });
  const keys = (await quotePosts(backend)).map((r) => r.idempotencyKey);
  expect(keys.slice(-2)).toEqual([row!.id, row!.id]);
});

test('a 20 % quote asks a reason and the supervisor; loaded at the counter it waits for its scans at the quoted price, across a reload', async ({ backend, request, page }) => {
  await onTheCounter(backend, request, page);
  const dialog = await fillInsurerWithProduct(page, '2');
  await dialog.getByTestId('linea-de-cotizacion').first().getByLabel('Desc. %').fill('20');
  await dialog.getByLabel('Motivo del descuento').fill('abc');
  await dialog.getByRole('button', { name: 'Autorizar y generar PDF' }).click();
  await expect(dialog.getByText('Explica por qué esta cotización lleva descuento.')).toBeVisible();
  await dialog.getByLabel('Motivo del descuento').fill('Convenio con el seguro');
  await dialog.getByRole('button', { name: 'Autorizar y generar PDF' }).click();
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await pin.getByLabel('PIN').fill(SUPERVISOR_PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  const saved = toast(page, /Cotización COT-\d{4}-\d{6} guardada · PDF en Descargas\./);
  await expect(saved).toBeVisible();
  const number = /COT-\d{4}-\d{6}/.exec((await saved.textContent()) ?? '')![0];
  expect((await quotePosts(backend))[0]).toMatchObject({ body: { discountAuthorizedByUserId: 's-1', discountReason: 'Convenio con el seguro' } });

  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Documentos' }).click();
  await page.getByRole('menuitem', { name: /Cargar cotización/ }).click();
  const load = page.getByRole('dialog', { name: 'Cargar cotización' });
  await load.getByLabel('Número de cotización o destinatario').fill(number);
  await load.getByRole('button', { name: new RegExp(number) }).click();
  await expect(toast(page, `Cotización ${number} cargada · 1 producto(s) por escanear.`)).toBeVisible();
  await expect(load).toBeHidden();
  const cart = page.getByRole('table');
  await expect(cart.getByText('0 de 2 · escanee')).toBeVisible();
  await expect(cart.getByText(/Desc\. manual/)).toBeVisible();
  await expect(page.getByRole('heading', { name: INSURER })).toBeVisible();
  await expect(page.getByText('Bs. 9.280,00').first()).toBeVisible();
  await expect(page.getByText('$18,56').first()).toBeVisible();

  await scan(page, '7591234500031');
  await expect(cart.getByText('1 de 2 · escanee')).toBeVisible();

  await page.reload();
  await expect(cart.getByText('1 de 2 · escanee')).toBeVisible({ timeout: 30_000 });
  await expect(cart.getByText(/Desc\. manual/)).toBeVisible();
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('velto.pos.cotizacionEnCurso') ?? 'null'))).toMatchObject({ quoteNumber: number, expired: false });
});

test.describe('quotes the office issued', () => {
  const day = (offset: number) => {
    const d = new Date(`${todayInCaracas()}T12:00:00Z`);
    d.setUTCDate(d.getUTCDate() + offset);
    return d.toISOString().slice(0, 10);
  };
  const issued = (id: string, quoteNumber: string, over: Record<string, unknown>) => ({
    id, quoteNumber, branchId: TEST_BRANCH, recipientName: INSURER, recipientDoc: INSURER_DOC, issueDate: day(-10), validUntil: day(30),
    exchangeRateUsdBs: 500, subtotalUsd: 6.9, taxUsd: 1.1, totalUsd: 8, status: 'issued', convertedSale: null, currency: 'USD',
    items: [{ id: `${id}-1`, productId: 'p-acet', sku: 'ACET-500', description: 'Acetaminofén 500 mg', quantity: 1, unitPriceUsd: 8, vatRate: 0.16, discountPercent: 0, subtotalUsd: 8 }],
    ...over,
  });
  test.use({
    seed: async ({}, use) => {
      const seed = quotesSeed();
      seed.reference = {
        quotes: [
          issued('q-usada', 'COT-2026-000901', { status: 'converted', convertedSale: { ticketNumber: 'T-9', provisionalNumber: null, terminalCode: 'C02' } }),
          issued('q-vencida', 'COT-2026-000902', { validUntil: day(-3) }),
          issued('q-libre', 'COT-2026-000903', {
            items: [{ id: 'q-libre-1', productId: null, sku: null, description: 'Nebulización', quantity: 1, unitPriceUsd: 8, vatRate: 0.16, discountPercent: 0, subtotalUsd: 8 }],
          }),
        ],
      };
      await use(seed);
    },
  });

  async function pickQuote(page: Page, number: string) {
    await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Documentos' }).click();
    await page.getByRole('menuitem', { name: /Cargar cotización/ }).click();
    const load = page.getByRole('dialog', { name: 'Cargar cotización' });
    await load.getByLabel('Número de cotización o destinatario').fill(number);
    await load.getByRole('button', { name: new RegExp(number) }).click();
    return load;
  }

  test('used by another till\'s sale: loaded at list price with the sale it went to, also once scanned', async ({ backend, request, page }) => {
    await onTheCounter(backend, request, page);
    const cart = page.getByRole('table');
    const load = await pickQuote(page, 'COT-2026-000901');
    await expect(toast(page, 'Esta cotización ya se usó en la venta N.º T-9 de la caja C02: se cobra a precio de lista.')).toBeVisible();
    await expect(load).toBeHidden();
    await expect(cart.getByText('0 de 1 · escanee')).toBeVisible();
    await expect(page.getByRole('heading', { name: INSURER })).toBeVisible();
    await scan(page, '7591234500031');
    await expect(cart.getByText('1 de 1 · listo')).toBeVisible();
    await expect(page.getByTestId('total-usd')).toHaveText('$11,60');
    await expect(cart.getByText(/Desc\. manual/)).toHaveCount(0);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('velto.pos.cotizacionEnCurso') ?? 'null')))
      .toMatchObject({ quoteNumber: 'COT-2026-000901', usadaEn: 'T-9 de la caja C02' });
  });

  test('past its validity day: loaded at list price with the expired text', async ({ backend, request, page }) => {
    await onTheCounter(backend, request, page);
    const cart = page.getByRole('table');
    const load = await pickQuote(page, 'COT-2026-000902');
    await expect(toast(page, 'La cotización COT-2026-000902 está vencida: se cobra a precio de lista.')).toBeVisible();
    await expect(load).toBeHidden();
    await scan(page, '7591234500031');
    await expect(cart.getByText('1 de 1 · listo')).toBeVisible();
    await expect(page.getByTestId('total-usd')).toHaveText('$11,60');
    await expect(cart.getByText(/Desc\. manual/)).toHaveCount(0);
  });

  test('only free items: nothing to load; with no sales screen shown the dialog says the cart is not there and stays', async ({ backend, request, page }) => {
    await onTheCounter(backend, request, page, { shift: false });
    const load = await pickQuote(page, 'COT-2026-000903');
    await expect(load.getByText('Esta cotización sólo tiene ítems libres: no hay productos del catálogo que cargar.')).toBeVisible();
    await load.getByLabel('Número de cotización o destinatario').fill('COT-2026-000902');
    await load.getByRole('button', { name: /COT-2026-000902/ }).click();
    await expect(load.getByText('El carrito no está disponible.')).toBeVisible();
    await expect(load).toBeVisible();
  });
});
