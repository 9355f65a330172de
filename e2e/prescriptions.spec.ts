// Prescriptions at the counter through the test host and the back-end simulator: a
// controlled drug whose prescription does not cover the request, the paper prescription
// loaded offline behind one supervisor PIN and dispensed in a sale that reaches the
// server, a line capped by its prescription, a product under an ordinary one, and a paper
// prescription loaded from the customer's profile.
import type { APIRequestContext, Page } from '@playwright/test';
import { ROUTES } from '../simulators/backend/server';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import type { SeedProduct } from '../simulators/backend/state';
import { todayInCaracas } from '../page/model/caracas-date';
import { fechaRequeridaPara } from '../page/payments/governing-rate';
import type { BackendFixture } from './fixtures/backend';
import { expect, test } from './fixtures/fiscal-printer';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';
import { pressMethodKey } from './fixtures/scanner';

const SHIFT = 'cs-recipes-1';
const PIN = '2468';
const CLONAZEPAM = 'Clonazepam 2 mg tabletas';
const AMOXICILINA = 'Amoxicilina 500 mg cápsulas';
const LORATADINA = 'Loratadina 10 mg tabletas';

test.describe.configure({ timeout: 180_000 });

const product = (id: string, name: string, activeIngredient: string, isControlled: boolean): SeedProduct => ({
  id, sku: id.toUpperCase(), name, activeIngredient, presentation: 'Caja', maker: 'Lab', barcodes: [], priceUsd: 2, taxType: 'exento',
  requiresPrescription: true, isControlled, isActive: true,
});
const day = (n: number) => new Date(Date.now() + n * 86_400_000).toISOString();
const prescription = (id: string, productId: string, description: string, prescribed: number, dispensed: number) => ({
  id, customerId: 'c-1', doctorName: 'Carolina Mijares', doctorIdNumber: 'V-8765432', prescriptionNumber: `R-${id}`, issuedAt: day(-1),
  expiresAt: day(4), status: dispensed > 0 ? 'partially_dispensed' : 'active', notes: null, createdAt: day(-1),
  items: [{ id: `${id}-i`, productId, quantityPrescribed: prescribed, quantityDispensed: dispensed, posology: '1 en la noche', product: { description, shortName: null } }],
});

test.use({
  seed: async ({}, use) => {
    const seed = testSeed({
      products: [product('p-clona', CLONAZEPAM, 'Clonazepam', true), product('p-amoxi', AMOXICILINA, 'Amoxicilina', false), product('p-lora', LORATADINA, '', false)],
      lots: ['p-clona', 'p-amoxi', 'p-lora'].map((productId, n) => ({ id: `l-${n}`, productId, branchId: TEST_BRANCH, lotNumber: `L${n}`, expiresOn: '2030-01-31', quantity: 40 })),
      rates: [{ rate: 500, effectiveDate: fechaRequeridaPara(todayInCaracas(), new Set()), source: 'BCV' }],
      paymentMethods: [{ id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true }],
      customers: [{ id: 'c-1', documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez', customerType: 'retail', isActive: true }],
    });
    // The pharmacist: a PIN that may create prescriptions and dispense controlled drugs.
    seed.users.push({
      id: 's-1', username: 'regente', email: 'regente@prueba.demo', fullName: 'Farmacéutica Regente', password: 'secreta2', pin: PIN,
      role: 'supervisor', permissions: ['prescriptions.manage', 'controlados.dispense'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
    });
    await use(seed);
  },
});

/** The paired till with its shift, the customer's prescriptions on the server and the cashier signed in. */
async function onTheCounter(backend: BackendFixture, request: APIRequestContext, page: Page) {
  await pairTill(backend, request);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await backend.sim.control('POST', '/records/cashSessions', {
    id: SHIFT, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  await backend.sim.control('POST', '/catalogue/rows', {
    prescriptions: [prescription('poco', 'p-clona', CLONAZEPAM, 1, 0), prescription('amoxi', 'p-amoxi', AMOXICILINA, 5, 2)],
  });
  const run = (query: string, values: unknown[] = []) => sql(backend, request, query, values);
  await run("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await run("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
  await page.goto(harnessUrl(backend, '/dashboard'));
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
}

const searchBox = (page: Page) => page.getByLabel('Omnibar (F4) — Venta Activa');

/** Types in the search box as a person does, then Enter picks the first row. */
async function enter(page: Page, text: string, expectRow?: string) {
  await searchBox(page).focus();
  await page.keyboard.type(text, { delay: 60 });
  if (expectRow) await expect(page.getByRole('option', { name: new RegExp(expectRow) }).first()).toBeVisible();
  await page.keyboard.press('Enter');
}

async function attachCustomer(page: Page) {
  await enter(page, 'V12345678');
  await expect(page.getByRole('heading', { name: 'José Pérez' })).toBeVisible();
}

/** `quantity` units of the product asked in the search box. */
async function ask(page: Page, quantity: number, text: string, name: string) {
  await searchBox(page).focus();
  if (quantity > 1) {
    await page.keyboard.type(`${quantity}*`, { delay: 60 });
    await expect(page.getByText(`x${quantity}`, { exact: true })).toBeVisible();
  }
  await enter(page, text, name);
}

async function networkLost(backend: BackendFixture, page: Page) {
  for (const { method, pattern } of ROUTES) await backend.sim.arm({ route: `${method} ${pattern}`, name: 'sin red', drop: true });
  await page.evaluate(() => window.dispatchEvent(new Event('offline')));
}

test('a controlled drug: the prescription that does not cover 2 units, then the paper one loaded offline behind one PIN, dispensed and posted', async ({ fiscalTill, page, request }) => {
  test.setTimeout(240_000); // the upload pass backs off after the lost network before it tries again
  await onTheCounter(fiscalTill, request, page);
  await attachCustomer(page);
  await ask(page, 2, 'Clona', CLONAZEPAM);

  const dialog = page.getByRole('dialog', { name: 'Producto requiere récipe' });
  await expect(dialog.getByText(`${CLONAZEPAM} · pedido de 2 unidad(es)`)).toBeVisible();
  await expect(dialog.getByText(`José Pérez tiene récipe para ${CLONAZEPAM}, pero no alcanza para 2 unidad(es).`)).toBeVisible();
  await expect(dialog.getByText(/CAROLINA MIJARES|Carolina Mijares/).first()).toContainText('1 autoriza(n)');
  await expect(page.getByText('El carrito está vacío')).toBeVisible();

  await networkLost(fiscalTill, page);
  await dialog.getByRole('button', { name: 'Cargar récipe nuevo aquí' }).click();
  await expect(dialog.getByLabel(/Nombre del paciente/)).toHaveValue('José Pérez');
  await expect(dialog.getByLabel(/Cédula del paciente/)).toHaveValue('V-12345678');
  await dialog.getByLabel(/Nombre del médico/).fill('Ana Pérez');
  await dialog.getByLabel(/MPPS del médico/).fill('mpps-12.345');
  await dialog.getByLabel(/Número del récipe/).fill('R-200');
  await expect(dialog.getByLabel(/Cantidad autorizada/)).toHaveValue('2');
  await dialog.getByRole('button', { name: 'Crear récipe y dispensar' }).click();

  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await expect(pin.getByText(`crear el récipe y dispensar el controlado ${CLONAZEPAM}`, { exact: false })).toBeVisible();
  await pin.getByLabel('PIN').fill(PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  await expect(page.getByText(`2 × ${CLONAZEPAM} dispensado (récipe Dr. ANA PÉREZ, autorizado por el regente).`)).toBeVisible();
  // One PIN for both permissions: no second dialog, one journal row each.
  await expect(pin).toHaveCount(0);
  await expect(dialog).toHaveCount(0);
  await expect(page.getByLabel(`Cantidad de ${CLONAZEPAM}`)).toHaveValue('2');
  await expect.poll(() => sql(fiscalTill, request, 'SELECT permission, reason, authorized_by FROM local_authorizations ORDER BY permission')).toEqual([
    { permission: 'controlados.dispense', reason: `dispensar el controlado ${CLONAZEPAM}`, authorized_by: 's-1' },
    { permission: 'prescriptions.manage', reason: `crear el récipe médico de ${CLONAZEPAM}`, authorized_by: 's-1' },
  ]);
  const [kept] = await sql(fiscalTill, request,
    "SELECT p.id, p.status, p.doctor_name, i.id AS item_id, i.quantity_prescribed, i.quantity_dispensed FROM prescriptions p JOIN prescription_items i ON i.prescription_id = p.id WHERE p.prescription_number = 'R-200'");
  expect(kept).toMatchObject({ status: 'active', doctor_name: 'ANA PÉREZ', quantity_prescribed: 2, quantity_dispensed: 0 });
  const queued = await sql(fiscalTill, request, 'SELECT id, payload_json FROM pending_prescriptions');
  expect(queued).toEqual([{ id: kept?.id, payload_json: expect.stringContaining('"enLinea":false') }]);

  // Paid in bolivar cash and posted "Facturar después", still offline: the sale waits in the queue.
  await page.keyboard.press('ArrowDown');
  await pressMethodKey(page, '1');
  const cash = page.getByRole('dialog');
  await expect(cash.getByLabel('Monto en Bs')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(cash).toBeHidden();
  await page.keyboard.press('F2');
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Facturar después' }).click();
  const ticket = page.getByRole('dialog').filter({ hasText: 'Total cobrado' });
  await expect(ticket.getByText('OFFLINE', { exact: true })).toBeVisible({ timeout: 30_000 });

  // Back online the prescription reaches the server before the sale that dispenses it.
  await fiscalTill.sim.control('DELETE', '/faults');
  await expect(ticket.getByText('GUARDADA', { exact: true })).toBeVisible({ timeout: 120_000 });
  const posts = (await fiscalTill.sim.requests()).filter((r) => r.method === 'POST' && r.path.startsWith('/v1/') && r.terminalId);
  const delivered = posts.map((r) => r.path);
  expect(delivered.lastIndexOf('/v1/prescriptions')).toBeLessThan(delivered.lastIndexOf('/v1/sales/tickets'));
  const sale = posts.filter((r) => r.path === '/v1/sales/tickets').at(-1);
  expect(sale?.body).toMatchObject({ items: [expect.objectContaining({ productId: 'p-clona', quantity: 2, prescriptionItemId: kept?.item_id, authorizedByUserId: 's-1' })] });
  const records = (await fiscalTill.sim.control('GET', '/records')) as { prescriptions: { id: string; status: string; items: { quantityDispensed: number }[] }[] };
  expect(records.prescriptions.find((p) => p.id === kept?.id)).toMatchObject({ status: 'fully_dispensed', items: [{ quantityDispensed: 2 }] });
});

test('a prescription with 3 units left, picked for 2: the line is capped at 3 by the prescription', async ({ fiscalTill, page, request }) => {
  await onTheCounter(fiscalTill, request, page);
  await attachCustomer(page);
  await ask(page, 2, 'Amoxi', AMOXICILINA);
  const dialog = page.getByRole('dialog', { name: 'Producto requiere récipe' });
  await expect(dialog.getByText('Seleccione el récipe que cubre esta dispensación.')).toBeVisible();
  await dialog.getByRole('button', { name: /3 pendiente\(s\)/ }).click();
  await expect(page.getByText(`2 × ${AMOXICILINA} añadido al ticket (récipe Dr. CAROLINA MIJARES).`)).toBeVisible();
  const quantity = page.getByLabel(`Cantidad de ${AMOXICILINA}`);
  await expect(quantity).toHaveValue('2');
  await page.getByRole('button', { name: 'Sumar una unidad' }).click();
  await expect(quantity).toHaveValue('3');
  await page.getByRole('button', { name: 'Sumar una unidad' }).click();
  await expect(page.getByText('El récipe sólo autoriza 3 unidad(es).')).toBeVisible();
  await expect(quantity).toHaveValue('3');
});

test('a product under an ordinary prescription asks "Va bajo récipe" and sells without one on the cashier\'s word', async ({ fiscalTill, page, request }) => {
  await onTheCounter(fiscalTill, request, page);
  await ask(page, 1, 'Lorat', LORATADINA);
  const choice = page.getByRole('dialog', { name: 'Va bajo récipe' });
  await expect(choice.getByText(`${LORATADINA} se despacha detrás del mostrador.`)).toBeVisible();
  await expect(choice.getByRole('button', { name: 'Registrar con récipe' })).toBeFocused();
  await expect(page.getByText('El carrito está vacío')).toBeVisible();
  await choice.getByRole('button', { name: 'Vender sin récipe' }).click();
  await expect(choice).toHaveCount(0);
  await expect(page.getByLabel(`Cantidad de ${LORATADINA}`)).toHaveValue('1');
});

test('from the customer\'s profile, «Cargar récipe» keeps a paper prescription behind one PIN and the profile lists it', async ({ fiscalTill, page, request }) => {
  await onTheCounter(fiscalTill, request, page);
  await attachCustomer(page);
  await page.getByRole('group', { name: 'Cliente Actual' }).getByRole('button', { name: 'VER PERFIL' }).click();
  const profile = page.getByRole('dialog', { name: 'Perfil del cliente' });
  await expect(profile.getByText(`• ${AMOXICILINA} — faltan 3`)).toBeVisible();
  await expect(profile.getByText('• Loratadina', { exact: false })).toHaveCount(0);
  await profile.getByRole('button', { name: 'Cargar récipe' }).click();

  const capture = page.getByRole('dialog', { name: 'Cargar récipe' });
  await expect(capture.getByText('Récipe que trajo José Pérez')).toBeVisible();
  await expect(capture.getByLabel(/Nombre del paciente/)).toHaveValue('José Pérez');
  await expect(capture.getByLabel(/Cédula del paciente/)).toHaveValue('V-12345678');
  await capture.getByLabel(/Nombre del médico/).fill('Rosa Blanco');
  await capture.getByRole('combobox', { name: 'Medicamento' }).pressSequentially('Lorat', { delay: 60 });
  await page.getByRole('option', { name: LORATADINA }).click();
  await capture.getByLabel('Cantidad', { exact: true }).fill('2');
  await capture.getByRole('button', { name: 'Agregar' }).click();
  await expect(capture.getByRole('list', { name: 'Medicamentos del récipe' })).toContainText(`${LORATADINA}x2`);
  await capture.getByRole('button', { name: 'Guardar récipe' }).click();

  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await expect(pin.getByText('crear récipe médico', { exact: false })).toBeVisible();
  await pin.getByLabel('PIN').fill(PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  await expect(page.getByText('Récipe registrado con 1 medicamento')).toBeVisible();
  await expect(pin).toHaveCount(0);
  await expect(capture).toHaveCount(0);

  // Kept on the till and on the server, then read again by the profile still open.
  const [kept] = await sql(fiscalTill, request,
    "SELECT p.id, p.customer_id, p.status, i.product_id, i.quantity_prescribed FROM prescriptions p JOIN prescription_items i ON i.prescription_id = p.id WHERE i.product_id = 'p-lora'");
  expect(kept).toMatchObject({ customer_id: 'c-1', status: 'active', quantity_prescribed: 2 });
  const records = (await fiscalTill.sim.control('GET', '/records')) as { prescriptions: { id: string; customerId: string; items: { productId: string }[] }[] };
  expect(records.prescriptions.filter((p) => p.id === kept?.id)).toEqual([
    expect.objectContaining({ customerId: 'c-1', items: [expect.objectContaining({ productId: 'p-lora', quantityPrescribed: 2 })] }),
  ]);
  // The profile names the medicine by the back end's short name.
  await expect(profile.getByText('• Loratadina 10 mg tableta — faltan 2')).toBeVisible();
  await expect(profile.getByText(`• ${AMOXICILINA} — faltan 3`)).toBeVisible();
  await expect.poll(() => sql(fiscalTill, request, 'SELECT permission, authorized_by FROM local_authorizations')).toEqual([
    { permission: 'prescriptions.manage', authorized_by: 's-1' },
  ]);
});
