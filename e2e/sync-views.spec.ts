// The sync views through the test host and the simulator, as the operator meets them:
// the bootstrap dialog (its progress, its failures and its retries by itself) and the
// pending drawer with what waits for upload and «Reintentar todos».
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { bareSale } from '../page/model/testing/ticket-payloads';
import { expect, test, type BackendFixture } from './fixtures/backend';
import { harnessUrl, pairTill, sql } from './fixtures/paired-till';

const REFUSED = { status: 422, body: { message: 'Rechazado por la prueba' } };
const SIN_DATOS =
  'Esta caja todavía no tiene datos guardados (productos, precios, tasa): sin ellos no puede vender, así que hace falta sincronizar una vez.';

test.beforeEach(async ({ backend, request }) => {
  await pairTill(backend, request);
});

const BRANCHES = 'GET /v1/branches';
const branchRequests = async (backend: BackendFixture) =>
  (await backend.sim.requests()).filter((r) => r.method === 'GET' && r.path.endsWith('/v1/branches')).length;

test.describe('bootstrap dialog', () => {
  test('first start offline: the till says it cannot sell yet and tries again by itself every 15 s', async ({ backend, page }) => {
    await backend.sim.arm({ route: BRANCHES, drop: true });
    await page.clock.install();
    await page.goto(harnessUrl(backend, '/__prueba/sincronizacion'));
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByRole('heading', { name: 'Sin conexión con el servidor' })).toBeVisible();
    await expect(dialog.getByText(`${SIN_DATOS} Se vuelve a intentar sola cada 15 segundos.`)).toBeVisible();
    await expect(dialog.getByRole('button', { name: 'Seguir sin conexión' })).toHaveCount(0);
    await expect(dialog.getByRole('button', { name: 'Cerrar sesión' })).toHaveCount(0);

    const first = await branchRequests(backend);
    for (const n of [1, 2]) {
      await page.clock.fastForward(15_000);
      await expect.poll(() => branchRequests(backend)).toBeGreaterThanOrEqual(first + n);
      await expect(dialog.getByRole('heading', { name: 'Sin conexión con el servidor' })).toBeVisible();
    }
  });

  test('a deactivated till: its problem, no retry by itself, and «Cerrar sesión»', async ({ backend, page }) => {
    await backend.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { isActive: false });
    await page.clock.install();
    await page.goto(harnessUrl(backend, '/__prueba/sincronizacion'));
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByRole('heading', { name: 'Esta caja está desactivada' })).toBeVisible();
    await expect(dialog.getByText(SIN_DATOS, { exact: true })).toBeVisible();
    await expect(dialog.getByRole('button', { name: 'Cerrar sesión' })).toBeVisible();
    await expect(dialog.getByRole('button', { name: 'Seguir sin conexión' })).toHaveCount(0);

    const before = await branchRequests(backend);
    await page.clock.fastForward(15_000);
    // «Reintentar» by hand, held a moment so its run shows, is then the only new one.
    await backend.sim.arm({ route: BRANCHES, delayMs: 1_500, times: 1 });
    await dialog.getByRole('button', { name: 'Reintentar' }).click();
    await expect(dialog.getByRole('heading', { name: 'Sincronizando catálogo' })).toBeVisible();
    await expect(dialog.getByRole('heading', { name: 'Esta caja está desactivada' })).toBeVisible();
    expect(await branchRequests(backend)).toBe(before + 1);

    await dialog.getByRole('button', { name: 'Cerrar sesión' }).click();
    await expect.poll(async () => (await backend.sim.requests()).some((r) => r.method === 'POST' && r.path.endsWith('/v1/auth/logout'))).toBe(true);
  });

  test('with data stored, a failure offers to go on offline with the last sync time', async ({ backend, request, page }) => {
    for (const table of ['products', 'customers', 'exchange_rates', 'inventory_lots']) {
      await sql(backend, request, 'INSERT INTO sync_metadata (table_name, last_pulled_at, row_count) VALUES (?, ?, 1)',
        [table, table === 'customers' ? '2026-12-16T13:05:00.000Z' : '2026-12-17T12:00:00.000Z']);
    }
    await backend.sim.arm({ route: BRANCHES, status: 500, body: { message: 'Base de datos en mantenimiento' } });
    await page.goto(harnessUrl(backend, '/__prueba/sincronizacion'));
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByRole('heading', { name: 'El servidor respondió con un error' })).toBeVisible();
    await expect(dialog).toContainText('Última sincronización: 16/12');
    await expect(dialog).toContainText('Puede seguir sin conexión con los datos guardados en esta caja.');
    await expect(dialog.getByText(SIN_DATOS)).toHaveCount(0);
    await dialog.getByRole('button', { name: 'Seguir sin conexión' }).click();
    await expect(dialog).toBeHidden();
  });
});

test.describe('bootstrap dialog, full runs', () => {
  test('with 1,234 lots the bar stands at 64 % with the inventory count', async ({ backend, page }) => {
    await backend.sim.control('POST', '/catalogue', { products: 10, lots: 1234, seed: 7 });
    // Held on the shelf locations, the step right after the lots: the caption stays on them.
    await backend.sim.arm({ route: 'GET /v1/caja/ubicaciones', delayMs: 60_000 });
    await page.goto(harnessUrl(backend, '/__prueba/sincronizacion', { forzar: '1' }));
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByRole('heading', { name: 'Sincronizando catálogo' })).toBeVisible();
    await expect(dialog.getByText('Descargando inventario · 1.234 registros')).toBeVisible({ timeout: 30_000 });
    await expect(dialog.getByRole('progressbar', { name: 'Progreso de la sincronización' })).toHaveAttribute('aria-valuenow', '64');
  });

  test('a complete run says so and closes by itself', async ({ backend, request, page }) => {
    await backend.sim.control('POST', '/catalogue', { products: 5, lots: 5, seed: 3 });
    await page.goto(harnessUrl(backend, '/__prueba/sincronizacion', { forzar: '1' }));
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByText('Sincronización completa.')).toBeVisible({ timeout: 30_000 });
    await expect(dialog.getByRole('progressbar', { name: 'Progreso de la sincronización' })).toHaveAttribute('aria-valuenow', '100');
    await expect(dialog).toBeHidden();
    const stored = await sql(backend, request, "SELECT row_count AS n FROM sync_metadata WHERE table_name = 'inventory_lots'");
    expect(stored).toEqual([{ n: 5 }]);
  });
});

test.describe('pending drawer', () => {
  test('nothing waiting: «Sin pendientes» and nothing to retry', async ({ backend, page }) => {
    await page.goto(harnessUrl(backend, '/__prueba/pendientes'));
    const drawer = page.getByRole('presentation').filter({ hasText: 'Pendientes de sincronización' });
    await expect(drawer.getByText('Sin pendientes')).toBeVisible();
    await expect(drawer.getByText('Todo está sincronizado con el servidor.')).toBeVisible();
    await expect(drawer.getByRole('button', { name: 'Reintentar todos (0)' })).toBeDisabled();
    await drawer.getByRole('button', { name: 'Cerrar' }).click();
    await expect(drawer).toBeHidden();
  });

  test('each waiting row shows its chips; «Reintentar todos» sends them all, a set-aside card charge included', async ({ backend, request, page }) => {
    const items = [{ productId: 'p-1', quantity: 1 }, { productId: 'p-2', quantity: 3 }];
    await sql(backend, request,
      `INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, customer_id, exchange_rate_usd_bs,
         payload_json, sync_status, sync_attempts, last_error, type) VALUES ('v-1', 'cs-1', ?, ?, NULL, 36.5, ?, 'failed', 2, 'antes', 'sale')`,
      [TEST_TERMINAL, TEST_BRANCH, JSON.stringify(bareSale('v-1', { items }))]);
    await sql(backend, request,
      `INSERT INTO pending_cash_ops (client_uuid, op_type, terminal_id, branch_id, payload_json, local_session_id)
       VALUES ('ab-1', 'receivable_payment', ?, ?, ?, 'cs-1')`,
      [TEST_TERMINAL, TEST_BRANCH, JSON.stringify({ clientUuid: 'ab-1', customerId: 'c-1', amountUsd: 12.5, amountBs: 456.25, paymentMethod: 'EFECTIVO_BS' })]);
    await sql(backend, request, "INSERT INTO pending_fiscal_z (id, payload_json) VALUES ('Z1F0000042:44', ?)",
      [JSON.stringify({ machineSerial: 'Z1F0000042', zNumber: 44 })]);
    // Refused a moment ago: the passes leave it for 10 minutes unless asked by hand.
    await sql(backend, request,
      `INSERT INTO terminal_charges (id, provider, card_type, amount_bs, status, reference, sync_error, sync_error_at)
       VALUES ('tc-1', 'sitef', 'debito', 1234.5, 'approved', '000917', 'Lote cerrado', datetime('now'))`);
    for (const route of ['POST /v1/sales/tickets', 'POST /v1/accounts-receivable/pos-payment', 'POST /v1/fiscal-z-reports']) {
      await backend.sim.arm({ route, ...REFUSED });
    }

    await page.goto(harnessUrl(backend, '/__prueba/pendientes'));
    const drawer = page.getByRole('presentation').filter({ hasText: 'Pendientes de sincronización' });
    const cards = drawer.getByRole('listitem');
    // The upload loop's first pass is refused row by row; the drawer shows where each stands.
    // The Z card's text speaks of the "Libro de Ventas": the sale's card is the one whose kind reads "Venta".
    const sale = cards.filter({ has: page.getByText('Venta', { exact: true }) });
    await expect(sale.getByText('Falló (3)')).toBeVisible();
    await expect(sale.getByText('2 líneas · $0,00')).toBeVisible();
    await expect(sale.getByText('Rechazado por la prueba')).toBeVisible();
    const payment = cards.filter({ hasText: 'Abono a deuda' });
    await expect(payment.getByText('Rechazado por la prueba Es plata ya recibida: no se descarta. La oficina lo resuelve con este detalle.')).toBeVisible();
    await expect(payment.getByText('$12,50 · Bs 456,25 · EFECTIVO_BS')).toBeVisible();
    await expect(cards.filter({ hasText: 'Cierre Z N° 44' }).getByText('Ya está impreso y grabado en la memoria fiscal de la Z1F0000042. Falta que llegue al Libro de Ventas.')).toBeVisible();
    await expect(cards.filter({ hasText: 'Cobro con tarjeta' }).getByText('Lote cerrado')).toBeVisible();
    await expect(cards).toHaveCount(4);

    await backend.sim.control('DELETE', '/faults');
    await drawer.getByRole('button', { name: 'Reintentar todos (4)' }).click();
    await expect(drawer.getByText('Sin pendientes')).toBeVisible({ timeout: 20_000 });
    const records = (await backend.sim.control('GET', '/records')) as Record<string, { clientUuid?: string; id?: string }[]>;
    expect(records.sales?.map((s) => s.clientUuid)).toEqual(['v-1']);
    expect(records.receivablePayments?.map((p) => p.clientUuid)).toEqual(['ab-1']);
    expect(records.zReports).toHaveLength(1);
    expect(records.cardCharges?.map((c) => c.id)).toEqual(['tc-1']);
  });
});
