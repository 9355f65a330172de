// The upload pass against the back-end simulator on loopback, over a real pos.db:
// what is posted and with which key, what a lost network or a refusal leaves in the
// queue, and what the office's error log hears.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { select } from '../local-db/db';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { resetConnectivityForTests } from './connectivity';
import { resetStockRefreshForTests, syncPendingTickets } from './upload-pass';

const fx = useClientFixture();
const db = useLocalDb();

beforeEach(() => {
  resetConnectivityForTests();
  resetStockRefreshForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const SALES = 'POST /v1/sales/tickets';

async function queueSale(clientUuid: string): Promise<void> {
  await enqueuePendingTicket({
    clientUuid, cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null,
    exchangeRateUsdBs: 36.5, payload: bareSale(clientUuid),
  });
}

const records = async () => (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>;
const posted = async (path: string) => (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path === path);
const queueRows = () => select<{ client_uuid: string; sync_status: string; last_error: string | null }>(
  'SELECT client_uuid, sync_status, last_error FROM pending_tickets ORDER BY rowid');

describe('sales', () => {
  test('a sale goes with its client UUID as key and no local detail; the local copy takes the server id and number', async () => {
    await queueSale('v-1');
    await upsertLocalSaleTicket({
      id: 'v-1', ticketNumber: null, provisionalNumber: '1000045', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH,
      cashSessionId: 'cs-1', customerId: null, status: 'finalized', type: 'sale', totalUsd: 0, exchangeRateUsdBs: 36.5,
      createdAt: '2026-12-17 14:00:00', payload: { clientUuid: 'v-1' },
    });
    expect(await syncPendingTickets(TEST_BRANCH)).toEqual({ synced: 1, failed: 0 });
    const [post] = await posted('/v1/sales/tickets');
    expect(post?.idempotencyKey).toBe('v-1');
    expect(post?.body).toMatchObject({ clientUuid: 'v-1' });
    expect(post?.body).not.toHaveProperty('localDetail');
    expect(await queueRows()).toEqual([]);
    const [sale] = (await records()).sales ?? [];
    const [local] = await select<{ id: string; ticket_number: unknown; sync_status: string }>(
      'SELECT id, ticket_number, sync_status FROM local_sale_tickets');
    expect(local).toEqual({ id: sale?.id, ticket_number: sale?.ticketNumber, sync_status: 'synced' });
  });

  test('a row restored after a crash before its delete is sent again and leaves one sale', async () => {
    await queueSale('v-1');
    await syncPendingTickets();
    await queueSale('v-1'); // as if the delete never reached the disk
    expect(await syncPendingTickets()).toEqual({ synced: 1, failed: 0 });
    expect(await posted('/v1/sales/tickets')).toHaveLength(2);
    expect((await records()).sales).toHaveLength(1);
  });

  test('an answer lost after the work: the row waits, and the next pass leaves one sale', async () => {
    await queueSale('v-1');
    await fx.sim.arm({ route: SALES, dropAfter: true, times: 1 });
    expect(await syncPendingTickets()).toEqual({ synced: 0, failed: 1 });
    expect(await queueRows()).toEqual([{ client_uuid: 'v-1', sync_status: 'pending', last_error: null }]);
    expect(await syncPendingTickets()).toEqual({ synced: 1, failed: 0 });
    expect((await records()).sales).toHaveLength(1);
  });

  test('the network failing on the second of three: one up, the second pending without error, the third not sent', async () => {
    for (const id of ['v-1', 'v-2', 'v-3']) await queueSale(id);
    await fx.sim.arm({ route: SALES, drop: true, bodyIncludes: '"v-2"' });
    expect(await syncPendingTickets()).toEqual({ synced: 1, failed: 1 });
    expect(await queueRows()).toEqual([
      { client_uuid: 'v-2', sync_status: 'pending', last_error: null },
      { client_uuid: 'v-3', sync_status: 'pending', last_error: null },
    ]);
    expect((await posted('/v1/sales/tickets')).map((r) => r.idempotencyKey)).toEqual(['v-1', 'v-2']);
  });
});

describe('refusals', () => {
  test('a 422 marks the row with the server message, the next row still goes, and the log hears it once', async () => {
    await queueSale('v-1');
    await queueSale('v-2');
    await fx.sim.arm({ route: SALES, status: 422, body: { message: 'Falta el turno de la venta.' }, bodyIncludes: '"v-1"' });
    expect(await syncPendingTickets()).toEqual({ synced: 1, failed: 1 });
    expect(await queueRows()).toEqual([{ client_uuid: 'v-1', sync_status: 'failed', last_error: 'Falta el turno de la venta.' }]);
    expect(await syncPendingTickets()).toEqual({ synced: 0, failed: 1 });
    const logs = (await records()).errorLogs ?? [];
    expect(logs).toEqual([
      expect.objectContaining({ source: 'sync', message: 'El servidor no aceptó una venta: Falta el turno de la venta.', context: { clientUuid: 'v-1', type: 'sale' } }),
    ]);
  });

  test.each([403, 429])('a %i marks the row and logs nothing', async (status) => {
    await queueSale('v-1');
    await fx.sim.arm({ route: SALES, status, body: { message: 'No.' } });
    expect(await syncPendingTickets()).toEqual({ synced: 0, failed: 1 });
    expect((await queueRows())[0]?.sync_status).toBe('failed');
    expect((await records()).errorLogs ?? []).toEqual([]);
  });
});

test('one pass at a time: a call while one runs gets that one', async () => {
  await queueSale('v-1');
  const [a, b] = await Promise.all([syncPendingTickets(), syncPendingTickets()]);
  expect(a).toBe(b);
  expect(await posted('/v1/sales/tickets')).toHaveLength(1);
  void db;
});

describe('stock after the pass', () => {
  const CHANGES = '/v1/inventory/stock-fefo/changes';
  const lotRefreshes = async () => (await fx.sim.requests()).filter((r) => r.path === CHANGES);

  test('a pass with a branch refreshes its lots, and not again within 5 minutes; without a branch it does not', async () => {
    await syncPendingTickets();
    expect(await lotRefreshes()).toHaveLength(0);
    await syncPendingTickets(TEST_BRANCH);
    await syncPendingTickets(TEST_BRANCH);
    expect((await lotRefreshes()).map((r) => new URLSearchParams(r.query).get('branchId'))).toEqual([TEST_BRANCH]);
  });

  test('a refused refresh is logged and the pass still answers its counts', async () => {
    await queueSale('v-1');
    await fx.sim.arm({ route: `GET ${CHANGES}`, status: 500, times: 1 });
    expect(await syncPendingTickets(TEST_BRANCH)).toEqual({ synced: 1, failed: 0 });
    expect(console.warn).toHaveBeenCalledWith('[sync] refresh stock falló (no-red):', expect.any(String));
  });
});
