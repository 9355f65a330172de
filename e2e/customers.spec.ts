// Customers at the sales screen through the test host and the back-end simulator: a
// customer attached from the till's copy with alerts once and the goods set aside; the
// profile read offline and edited offline and online; registration offline (uploaded
// when the back end returns) and online; a deactivated customer brought back.
import type { APIRequestContext, Page } from '@playwright/test';
import { ROUTES } from '../simulators/backend/server';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { expect, test, type BackendFixture } from './fixtures/backend';
import { harnessUrl, readyForTheCounter, sql } from './fixtures/paired-till';

const SHIFT = 'cs-clientes-1';
const ANA = {
  id: 'c-ana', documentType: 'V', documentNumber: '20456789', fullName: 'Andreína Colmenares', customerType: 'retail', isActive: true,
  allergies: 'Sulfas', clinicalConditions: [{ id: 'cond-1', type: 'allergy', name: 'Penicilina' }],
};
const LUIS = { id: 'c-luis', documentType: 'V', documentNumber: '15789456', fullName: 'Luis Marcano', customerType: 'retail', isActive: false };

test.describe.configure({ timeout: 180_000 });

test.use({
  seed: async ({}, use) => use(testSeed({
    products: [{
      id: 'p-gasa', sku: 'GASA-1', name: 'Gasa estéril', activeIngredient: '', presentation: 'Sobre', maker: 'Lab', barcodes: ['7591234500031'],
      priceUsd: 1.16, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
    }],
    lots: [{ id: 'l-1', productId: 'p-gasa', branchId: TEST_BRANCH, lotNumber: 'B1', expiresOn: '2030-01-31', quantity: 40 }],
    customers: [ANA, LUIS],
    reference: { clinicalConditions: [{ id: 'cond-1', type: 'allergy', name: 'Penicilina', isSeed: true, isActive: true }] },
    reservations: [{ id: 'rs-1', branchId: TEST_BRANCH, productId: 'p-gasa', quantity: 2, customerName: ANA.fullName, customerDoc: 'V-20456789' }],
  })),
});

/** The paired till with its shift, the cashier signed in and the sales screen synchronised. */
async function atTheCounter(backend: BackendFixture, request: APIRequestContext, page: Page) {
  await readyForTheCounter(backend, request, page, SHIFT);
  await page.goto(harnessUrl(backend, '/dashboard'));
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
}

/** The network lost: every call to the back end has its connection cut until `networkBack`. */
async function networkLost(backend: BackendFixture) {
  for (const { method, pattern } of ROUTES) await backend.sim.arm({ route: `${method} ${pattern}`, name: 'sin red', drop: true });
}
const networkBack = (backend: BackendFixture) => backend.sim.control('DELETE', '/faults');

const searchBox = (page: Page) => page.getByLabel('Omnibar (F4) — Venta Activa');
const chip = (page: Page) => page.getByRole('group', { name: 'Cliente Actual' });
const requested = async (backend: BackendFixture, method: string, path: RegExp) =>
  (await backend.sim.requests()).filter((r) => r.method === method && path.test(r.path));

/** Types a document at a person's pace and picks the row the search box offers for it. */
async function pickDocument(page: Page, typed: string, row: string) {
  await searchBox(page).focus();
  await page.keyboard.type(typed, { delay: 40 });
  await expect(page.getByRole('option', { name: row })).toBeVisible();
  await page.keyboard.press('Enter');
}

const RESERVED = 'Andreína Colmenares tiene mercancía apartada acá: 2 u. de Gasa estéril. Véndala desde Reservas, en la barra, para que el apartado se cierre con la venta.';

test('a customer on the till attaches without a look-up; alerts once per attach, goods set aside once per document', async ({ backend, page, request }) => {
  await atTheCounter(backend, request, page);
  await backend.sim.control('DELETE', '/requests');
  await pickDocument(page, 'v20456789', 'V-20456789 — Andreína Colmenares');
  await expect(page.getByText('Cliente asociado: Andreína Colmenares')).toBeVisible();
  await expect(chip(page)).toContainText('Andreína Colmenares');
  const alerts = page.getByText('Alergias: Penicilina, Sulfas');
  await expect(alerts).toBeVisible();
  await expect(page.getByText(RESERVED)).toBeVisible();
  expect(await requested(backend, 'GET', /^\/v1\/customers\/by-document\//)).toEqual([]);

  // The same customer again: no alerts, no warning.
  await expect(alerts).toBeHidden({ timeout: 15_000 });
  await expect(page.getByText(RESERVED)).toBeHidden({ timeout: 15_000 });
  await pickDocument(page, 'v20456789', 'V-20456789 — Andreína Colmenares');
  await expect(page.getByText('Cliente asociado: Andreína Colmenares')).toHaveCount(1);
  await expect(alerts).toBeHidden();

  // Detached and attached again: the alerts come back; the goods were already told.
  await chip(page).getByRole('button', { name: 'quitar cliente' }).click();
  await pickDocument(page, 'v20456789', 'V-20456789 — Andreína Colmenares');
  await expect(alerts).toBeVisible();
  await expect(page.getByText(RESERVED)).toBeHidden();
});

test('offline, the profile is the till\'s copy; an edit is queued offline and put online', async ({ backend, page, request }) => {
  await atTheCounter(backend, request, page);
  const bought = new Date(Date.now() - 45 * 86_400_000).toISOString().replace('T', ' ').slice(0, 19);
  await sql(backend, request, `INSERT INTO local_sale_tickets (id, ticket_number, terminal_id, branch_id, cash_session_id, customer_id, status, type,
    total_usd, exchange_rate_usd_bs, created_at, payload_json) VALUES ('tk-1', 1, ?, ?, 'cs-0', 'c-ana', 'finalized', 'sale', 12.5, 500, ?, ?)`,
  [TEST_TERMINAL, TEST_BRANCH, bought, JSON.stringify({ items: [{ productName: 'Gasa estéril' }] })]);
  await networkLost(backend);
  await pickDocument(page, 'v20456789', 'V-20456789 — Andreína Colmenares');
  await expect(page.getByText('Alergias: Sulfas · Alergias: Penicilina')).toBeVisible();

  await chip(page).getByRole('button', { name: 'VER PERFIL' }).click();
  const drawer = page.getByRole('dialog', { name: 'Perfil del cliente' });
  await expect(drawer.getByText('Datos locales (sin conexión)')).toBeVisible();
  await expect(page.getByText('Alergias: Sulfas · Alergias: Penicilina')).toBeHidden();
  await expect(drawer.getByText('Alergias: Penicilina', { exact: true })).toBeVisible();
  await expect(drawer.getByText('hace 1 mes · $12,50')).toBeVisible();

  await drawer.getByRole('button', { name: 'editar ficha clínica' }).click();
  await drawer.getByRole('textbox', { name: 'Correo' }).fill('andreina@correo.com');
  await drawer.getByRole('button', { name: 'Guardar' }).click();
  await expect(page.getByText('Ficha guardada sin conexión. Se enviará al servidor cuando vuelva la conexión.')).toBeVisible();
  const queued = await sql(backend, request, "SELECT payload_json FROM pending_customer_updates WHERE id = 'c-ana'");
  expect(JSON.parse(String(queued[0]?.payload_json))).toMatchObject({ email: 'andreina@correo.com' });

  // The toast sits over the drawer's header for its 2.5 s, and a pointer resting on it keeps it
  // there: the cashier waits for it to go before reaching for the pen.
  await expect(page.getByText('Ficha guardada sin conexión. Se enviará al servidor cuando vuelva la conexión.')).toBeHidden();
  await networkBack(backend);
  await drawer.getByRole('button', { name: 'editar ficha clínica' }).click();
  await drawer.getByLabel('Dirección').fill('Av. Bolívar, Caracas');
  await drawer.getByRole('button', { name: 'Guardar' }).click();
  await expect(page.getByText('Ficha clínica actualizada.')).toBeVisible();
  // The last PUT: the one tried offline was cut on the way.
  const put = (await requested(backend, 'PUT', /^\/v1\/customers\/c-ana$/)).at(-1);
  expect(put?.body).toMatchObject({ address: 'Av. Bolívar, Caracas', email: 'andreina@correo.com' });
});

test('registering: offline kept and uploaded when the back end returns, online posted, a deactivated customer brought back', async ({ backend, page, request }) => {
  await atTheCounter(backend, request, page);
  await networkLost(backend);
  await pickDocument(page, 'v20111222', 'Cliente no encontrado. Registrar: V-20111222');
  const form = page.getByRole('region', { name: 'Registrar cliente' });
  await expect(form.getByLabel('Cédula validada')).toHaveValue('V-20111222');
  await expect(searchBox(page)).toBeDisabled();
  await form.getByLabel('Nombre Completo *').fill('pedro pérez');
  await form.getByRole('button', { name: 'Registrar' }).click();
  await expect(page.getByText('Cliente "PEDRO PÉREZ" registrado sin conexión. Se enviará al servidor cuando vuelva la conexión.')).toBeVisible();
  await expect(chip(page)).toContainText('PEDRO PÉREZ');
  await expect(form).toBeHidden();
  const kept = await sql(backend, request, "SELECT id FROM customers WHERE document = '20111222'");
  const queued = await sql(backend, request, 'SELECT id FROM pending_customers');
  expect(kept).toHaveLength(1);
  expect(queued).toEqual(kept);

  await networkBack(backend);
  await expect.poll(async () => (await requested(backend, 'POST', /^\/v1\/customers$/)).map((r) => r.idempotencyKey), { timeout: 60_000 })
    .toContain(kept[0]?.id);

  await pickDocument(page, 'v20333444', 'Cliente no encontrado. Registrar: V-20333444');
  await page.getByLabel('Nombre Completo *').fill('ana rivas');
  await page.getByRole('button', { name: 'Registrar' }).click();
  await expect(page.getByText('Cliente ANA RIVAS registrado y asociado al ticket.')).toBeVisible();
  const posts = await requested(backend, 'POST', /^\/v1\/customers$/);
  expect(posts.at(-1)?.body).toEqual({ documentType: 'V', documentNumber: '20333444', fullName: 'ANA RIVAS', customerType: 'retail' });

  await pickDocument(page, 'v15789456', 'Cliente no encontrado. Registrar: V-15789456');
  await expect(page.getByText('Este cliente estaba desactivado: se reactivó.')).toBeVisible();
  await expect(chip(page)).toContainText('Luis Marcano');
});
