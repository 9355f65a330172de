// The sync views through the test host and the simulator, as the operator meets them:
// the pending drawer with what waits for upload and «Reintentar todos».
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { bareSale } from '../page/model/testing/ticket-payloads';
import { expect, test } from './fixtures/backend';
import { harnessUrl, pairTill, sql } from './fixtures/paired-till';

const REFUSED = { status: 422, body: { message: 'Rechazado por la prueba' } };

test.beforeEach(async ({ backend, request }) => {
  await pairTill(backend, request);
});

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
  const sale = cards.filter({ hasText: 'Venta' });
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
