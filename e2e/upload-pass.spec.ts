// The real page through the test host drains what the till queued while offline: sales
// stored in pos.db go up by the page's own upload loop against the simulator, one answer
// lost on the way; each sale is held once and the local copy takes the server's number.
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { bareSale } from '../page/model/testing/ticket-payloads';
import { expect, test } from './fixtures/backend';
import { pairTill, sql } from './fixtures/paired-till';

const SALES = ['v-e2e-1', 'v-e2e-2', 'v-e2e-3'];

test('queued sales go up once each, one lost answer notwithstanding, and the local copies take the server numbers', async ({ backend, request, page }) => {
  await pairTill(backend, request);
  for (const id of SALES) {
    await sql(backend, request,
      `INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, customer_id, exchange_rate_usd_bs,
         payload_json, sync_status, sync_attempts, type) VALUES (?, 'cs-1', ?, ?, NULL, 36.5, ?, 'pending', 0, 'sale')`,
      [id, TEST_TERMINAL, TEST_BRANCH, JSON.stringify(bareSale(id))]);
    await sql(backend, request,
      `INSERT INTO local_sale_tickets (id, ticket_number, provisional_number, terminal_id, branch_id, cash_session_id, customer_id,
         status, type, total_usd, exchange_rate_usd_bs, created_at, payload_json, cached_at, sync_status)
       VALUES (?, NULL, '1000045', ?, ?, 'cs-1', NULL, 'finalized', 'sale', 0, 36.5, datetime('now'), ?, datetime('now'), 'pending')`,
      [id, TEST_TERMINAL, TEST_BRANCH, JSON.stringify({ clientUuid: id })]);
  }
  await backend.sim.arm({ route: 'POST /v1/sales/tickets', name: 'respuesta perdida', dropAfter: true, bodyIncludes: '"v-e2e-2"', times: 1 });

  await page.goto(backend.pageUrl);

  await expect.poll(async () => (await sql(backend, request, 'SELECT COUNT(*) AS n FROM pending_tickets'))[0]?.n, { timeout: 30_000 }).toBe(0);
  const sales = ((await backend.sim.control('GET', '/records')) as { sales?: { id: string; clientUuid: string; ticketNumber: unknown }[] }).sales ?? [];
  expect(sales.map((s) => s.clientUuid).sort()).toEqual(SALES);
  const local = await sql(backend, request, 'SELECT id, ticket_number AS ticketNumber, sync_status AS syncStatus FROM local_sale_tickets ORDER BY id');
  expect(local).toEqual(
    [...sales].sort((a, b) => (a.id < b.id ? -1 : 1)).map((s) => ({ id: s.id, ticketNumber: s.ticketNumber, syncStatus: 'synced' })),
  );
});
