// The till's shift in Chromium through the test host and the back-end simulator: the
// dashboard's opening screen and the sales screen behind it, an opening made while the
// back end drops it, a deposit queued behind that opening with its slip on the receipt
// printer simulator, a payout the drawer cannot cover, the X report offline, a queued
// close that answers a 409, and the problem card of a till that never resolves.
import { join } from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { bundleForPage } from '../tools/page-bundle';
import { expect, test as base } from './fixtures/backend';
import { test as fiscalBase } from './fixtures/fiscal-printer';
import { harnessUrl, prepareTill, sql } from './fixtures/paired-till';
import { startReceiptPrinterSim, type ReceiptPrinterSim } from './fixtures/printers';
import { REPO_ROOT } from './fixtures/test-host';

const test = base.extend<{ printer: ReceiptPrinterSim }>({
  printer: async ({}, use) => {
    const printer = await startReceiptPrinterSim();
    await use(printer);
    await printer.stop();
  },
});

const OPEN = 'POST /v1/cash-sessions/open';

const dashboard = (backend: Parameters<typeof harnessUrl>[0]) => harnessUrl(backend, '/dashboard');
const posted = async (backend: { sim: { requests(): Promise<{ method: string; path: string; body?: unknown }[]> } }, suffix: string) =>
  (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith(suffix));

/** Counts dollar bills where they are asked for (the opening screen, the movement dialog): the count, then the serials. */
async function countBills(where: Page | Locator, denomination: string, serials: string[]) {
  await where.getByLabel(denomination, { exact: true }).first().fill(String(serials.length));
  const toggle = where.getByRole('button', { name: 'Seriales de los billetes' }).first();
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
  for (const [i, serial] of serials.entries()) await where.getByLabel(`Serial del billete ${i + 1}`).first().fill(serial);
}

test('without a shift the dashboard opens the till online with its request, then shows the sales screen; a payout of two $20 with one in the drawer is refused', async ({ backend, page, request }) => {
  await prepareTill(backend, request, page);
  await page.goto(dashboard(backend));
  await expect(page.getByRole('heading', { name: 'Abrir caja' })).toBeVisible();
  await expect(page.getByText('CAJA-T1 · Sucursal de prueba')).toBeVisible();
  await countBills(page, '$20', ['AB100']);
  await page.getByLabel('Efectivo Bs inicial').fill('150');
  await page.getByRole('button', { name: 'Abrir sesión' }).click();
  await expect(page.getByText('Sesión de caja abierta')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Total a Pagar' })).toBeVisible();

  const [opened] = await posted(backend, '/open');
  expect(opened?.body).toMatchObject({
    terminalId: TEST_TERMINAL, cashierUserId: 'u-1', openingAmountUsd: 20, openingAmountBs: 150, enLinea: true,
    openingDenominations: [{ count: 1, currency: 'USD', denomination: 20 }],
  });
  await expect.poll(() => sql(backend, request, "SELECT serial, direction, reason FROM cash_bills")).toEqual([{ serial: 'AB100', direction: 'in', reason: 'opening' }]);

  await page.goto(harnessUrl(backend, '/__prueba/turno'));
  await page.getByRole('button', { name: 'Movimiento de efectivo' }).click();
  const dialog = page.getByRole('dialog', { name: /Movimiento de efectivo/ });
  await dialog.getByRole('button', { name: 'Retiro' }).click();
  await dialog.getByRole('button', { name: 'Dólares' }).click();
  await expect(dialog.getByText('En la gaveta: 1×$20')).toBeVisible();
  await dialog.getByLabel('$20', { exact: true }).fill('2');
  await dialog.getByLabel(/Motivo/).fill('Pago a proveedor');
  await expect(dialog.getByText('No hay esos billetes en la gaveta: falta $20.')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Registrar retiro' })).toBeDisabled();
});

test('an opening the back end drops is a pending local shift with one queued "open"; a $40 deposit behind it is queued with its bills and its slip prints', async ({ backend, page, printer, request }) => {
  await prepareTill(backend, request, page);
  for (const [key, value] of Object.entries({ enabled: true, mode: 'network', target: printer.address })) {
    await backend.host.ipc(request, 'store|set', { path: '.thermal.dat', key, value });
  }
  await backend.host.ipc(request, 'store|save', { path: '.thermal.dat' });
  await backend.sim.arm({ route: OPEN, drop: true });

  await page.goto(dashboard(backend));
  await page.getByRole('button', { name: 'Abrir sesión' }).click();
  await expect(page.getByText('Sesión de caja abierta')).toBeVisible();
  // The current shift is answered from the pending local row.
  await expect(page.getByRole('heading', { name: 'Total a Pagar' })).toBeVisible();
  const [shift] = await sql(backend, request, 'SELECT id, status, sync_status FROM local_cash_sessions');
  expect(shift).toMatchObject({ status: 'open', sync_status: 'pending' });
  expect(await sql(backend, request, 'SELECT op_type, client_uuid, local_session_id FROM pending_cash_ops')).toEqual([
    { op_type: 'open', client_uuid: shift?.id, local_session_id: shift?.id },
  ]);

  await page.goto(harnessUrl(backend, '/__prueba/turno'));
  await expect(page.getByTestId('turno')).toHaveText(`Turno ${String(shift?.id)}`);
  await page.getByRole('button', { name: 'Movimiento de efectivo' }).click();
  const dialog = page.getByRole('dialog', { name: /Movimiento de efectivo/ });
  await dialog.getByRole('button', { name: 'Dólares' }).click();
  await countBills(dialog, '$20', ['CD200', 'CD201']);
  await dialog.getByLabel(/Motivo/).fill('Fondo de cambio');
  await dialog.getByRole('button', { name: 'Registrar carga' }).click();
  await expect(page.getByText(/^Carga encolado \(.+\) — se sube al reconectar\.$/)).toBeVisible();

  const ops = await sql(backend, request, 'SELECT op_type, local_session_id FROM pending_cash_ops ORDER BY op_type');
  expect(ops).toEqual([{ op_type: 'movement', local_session_id: shift?.id }, { op_type: 'open', local_session_id: shift?.id }]);
  expect(await sql(backend, request, "SELECT serial, direction, reason FROM cash_bills WHERE reason = 'movement' ORDER BY serial")).toEqual([
    { serial: 'CD200', direction: 'in', reason: 'movement' }, { serial: 'CD201', direction: 'in', reason: 'movement' },
  ]);
  expect(await posted(backend, '/movements')).toEqual([]);

  await expect.poll(async () => (await printer.tcpBytes()).toString('utf8')).toContain('CARGA DE EFECTIVO\n');
  const slip = (await printer.tcpBytes()).toString('utf8');
  for (const line of ['BILLETES', '$20  Serial CD200', '$20  Serial CD201', 'Entrega: ______________________']) expect(slip, line).toContain(line);
  expect(slip).toMatch(/Motivo {2,}Fondo de cambio\n/);
});

test('the X report with the back end unreachable is the till\'s own, with its note', async ({ backend, page, request }) => {
  await prepareTill(backend, request, page);
  await page.goto(dashboard(backend));
  await page.getByRole('button', { name: 'Abrir sesión' }).click();
  await expect(page.getByRole('heading', { name: 'Total a Pagar' })).toBeVisible();
  await backend.sim.arm({ route: 'GET /v1/cash-sessions/:id/x-report', drop: true });

  await page.goto(harnessUrl(backend, '/__prueba/turno'));
  await page.getByRole('button', { name: 'Reporte X' }).click();
  const dialog = page.getByRole('dialog', { name: /Reporte X/ });
  await expect(dialog.getByText(/^Calculado en esta caja, sin conexión:/)).toBeVisible();
  await expect(dialog.getByText('Esperado USD')).toBeVisible();
});

test('a close still queued turns the 409 of a new opening into its message, and starts the upload that closes the old shift', async ({ backend, page, request }) => {
  await prepareTill(backend, request, page);
  const shiftId = '4f7c2a10-1111-4222-8333-944455556666';
  await backend.sim.control('POST', '/records/cashSessions', { id: shiftId, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: '2026-12-17T12:00:00.000Z', openingAmountUsd: 0, openingAmountBs: 0 });
  await sql(backend, request,
    `INSERT INTO pending_cash_ops (client_uuid, op_type, terminal_id, branch_id, payload_json, local_session_id)
     VALUES ('9a1b2c3d-0000-4000-8000-000000000001', 'close', ?, ?, ?, ?)`,
    [TEST_TERMINAL, TEST_BRANCH, JSON.stringify({ sessionId: shiftId, closingDeclaredUsd: 0, closingDeclaredBs: 0 }), shiftId]);
  // The background upload fails once and backs off, so the close is still queued when the cashier opens.
  await backend.sim.arm({ route: 'POST /v1/cash-sessions/:id/close', status: 503 });

  await page.goto(dashboard(backend));
  // The server still has the shift, but its close is queued: the till has none.
  await expect(page.getByRole('heading', { name: 'Abrir caja' })).toBeVisible();
  await expect.poll(async () => (await posted(backend, `/${shiftId}/close`)).length).toBe(1);
  await backend.sim.control('DELETE', '/faults');

  await page.getByRole('button', { name: 'Abrir sesión' }).click();
  await expect(page.getByText('El cierre del turno anterior de esta caja todavía no subió al servidor. Se está enviando ahora: espere unos segundos y vuelva a tocar «Abrir sesión».')).toBeVisible();
  await expect.poll(async () => ((await backend.sim.control('GET', '/records')) as { cashSessions: { id: string; status: string }[] })
    .cashSessions.find((s) => s.id === shiftId)?.status).toBe('closed');
  expect(await sql(backend, request, 'SELECT op_type FROM pending_cash_ops WHERE sync_status = \'pending\'')).toEqual([]);
});

test('a till whose terminal never resolves shows the problem card after 15 s; «Reintentar» waits another 15 s', async ({ backend, page, request }) => {
  await prepareTill(backend, request, page);
  // No stored rows: the selection must come from the back end, which never answers.
  await sql(backend, request, 'DELETE FROM local_terminals');
  await backend.sim.arm({ route: 'GET /v1/branches/:id', delayMs: 120_000 });
  // The page's clock still runs on its own (the start-up needs it): the test's jumps come on top,
  // so the card is checked absent a little before 15 s and present from 15 s.
  await page.clock.install();
  await page.goto(dashboard(backend));
  await expect(page.getByTestId('esperando-la-caja')).toBeVisible();
  await page.clock.runFor(12_000);
  await expect(page.getByTestId('esperando-la-caja')).toBeVisible();
  await expect(page.getByTestId('caja-sin-resolver')).toHaveCount(0);

  await page.clock.runFor(3_000);
  const card = page.getByTestId('caja-sin-resolver');
  await expect(card.getByText('La caja no termina de cargar')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Cerrar sesión' })).toBeVisible();
  await card.getByRole('button', { name: 'Reintentar' }).click();
  await expect(card).toHaveCount(0);
  await page.clock.runFor(15_000);
  await expect(page.getByTestId('caja-sin-resolver')).toBeVisible();
});

fiscalBase('with the last invoice dated yesterday the opening screen asks for the Z ("ayer") and «Abrir sesión» still opens', async ({ fiscalTill, page, request }) => {
  const { printer } = fiscalTill;
  await prepareTill(fiscalTill, request, page);
  await fiscalTill.host.ipc(request, 'store|set', { path: '.fiscal.dat', key: 'port', value: printer.port });
  await fiscalTill.host.ipc(request, 'store|save', { path: '.fiscal.dat' });
  // The machine holds a sale not yet closed by a Z: one exempt invoice printed from the page.
  const script = await bundleForPage(`import { emitFiscalInvoice } from './emit'; globalThis.veltoEmit = emitFiscalInvoice;`, join(REPO_ROOT, 'page/fiscal'));
  await page.goto(dashboard(fiscalTill));
  await expect(page.getByRole('heading', { name: 'Abrir caja' })).toBeVisible();
  await page.evaluate(script);
  const emitted = await page.evaluate((port) => (globalThis as unknown as { veltoEmit: typeof import('../page/fiscal/emit').emitFiscalInvoice }).veltoEmit({
    port, exchangeRateUsdBs: 40, lines: [{ name: 'Gasa esteril', unitPrice: 2.5, quantity: 1, vatRate: 0 }], payments: [{ method: 'EFECTIVO_BS', amountBs: 100 }],
  }), printer.port);
  expect(emitted).toMatchObject({ success: true });
  // This till's record of that invoice says it was printed yesterday.
  const yesterday = new Date(Date.now() - 86_400_000).toISOString();
  await sql(fiscalTill, request,
    `INSERT INTO local_sale_tickets (id, terminal_id, branch_id, cash_session_id, status, type, total_usd, exchange_rate_usd_bs, created_at, payload_json, cached_at, sync_status)
     VALUES ('v-ayer', ?, ?, 's-ayer', 'finalized', 'sale', 2.5, 40, ?, ?, datetime('now'), 'synced')`,
    [TEST_TERMINAL, TEST_BRANCH, yesterday, JSON.stringify({ clientUuid: 'v-ayer', fiscalDocumentNumber: '00000001', fiscalMachineSerial: 'ZPA2000343', fiscalDocumentDate: yesterday })]);

  await page.reload();
  await expect(page.getByText(/^Quedó sin cerrar el /)).toBeVisible();
  await expect(page.getByText(/todavía tiene lo que se facturó ayer \(la última, Nº 00000001\)/)).toBeVisible();
  await expect(page.getByRole('button', { name: 'Emitir el cierre Z' })).toBeVisible();
  await page.getByRole('button', { name: 'Abrir sesión' }).click();
  await expect(page.getByText('Sesión de caja abierta')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Total a Pagar' })).toBeVisible();
});
