// Voiding a sale this till took, over a real pos.db and the back-end simulator on
// loopback: discarded before it reached the server (stock back), voided once it got
// there, the waits for an upload in progress, and the posted ticket's void.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { execute, select } from '../local-db/db';
import { enqueuePendingTicket, markSyncing, devolverALaCola } from '../local-db/sale-queue';
import { upsertLocalCashSession } from '../local-db/shifts';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { voidRuleMessages } from '../model/void-step';
import { minimalSale } from '../model/testing/ticket-payloads';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import { syncPendingTickets } from '../sync/upload-pass';
import { VOID_STILL_UPLOADING, voidPostedTicket, voidQueuedSale, type WaitReason } from './sale-voids';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const UUID = 'c0ffee00-0000-4000-8000-000000000023';

async function queueSale(payments = [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 3.1781, amountBs: 116 }]) {
  await enqueuePendingTicket({
    clientUuid: UUID, cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null,
    exchangeRateUsdBs: 36.5, payload: { ...minimalSale(UUID), terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, payments },
  });
}

async function stockLot(quantity: number) {
  await execute("INSERT INTO products (id, description) VALUES ('p-1', 'Acetaminofén 500 mg')");
  await execute(
    `INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, quantity_available, status)
     VALUES ('lot-1', 'p-1', ?, 'L1', ?, 'available')`,
    [TEST_BRANCH, quantity],
  );
}

const stock = async () => (await select<{ q: number }>("SELECT quantity_available AS q FROM inventory_lots WHERE id = 'lot-1'"))[0]?.q;
const records = async () => (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>;
const queueRows = () => select<{ sync_status: string }>('SELECT sync_status FROM pending_tickets');
const request = (v: Partial<Parameters<typeof voidQueuedSale>[0]> = {}) => ({
  clientUuid: UUID, provisionalNumber: '1000045', branchId: TEST_BRANCH, reason: 'Cliente desistió', autorizadoPor: 'u-super', pausaMs: 5, ...v,
});

describe('voidQueuedSale', () => {
  test('a sale that never reached the server is discarded there and here, and its units go back to stock', async () => {
    await stockLot(10);
    await queueSale();
    expect(await voidQueuedSale(request())).toEqual({ resultado: 'descartada' });
    expect(await queueRows()).toEqual([]);
    expect(await stock()).toBe(12);
    expect((await records()).saleDiscards).toEqual([
      expect.objectContaining({ clientUuid: UUID, reason: 'Cliente desistió', cashierUserId: 'u-super', provisionalNumber: '1000045' }),
    ]);
    // The server refuses the sale should it arrive after all.
    expect(await fx.sim.control('GET', '/sales')).toMatchObject({ count: 0 });
  });

  test('offline, a sale that never reached the server is discarded here alone', async () => {
    await stockLot(10);
    await queueSale();
    setConnectivityOffline();
    expect(await voidQueuedSale(request())).toEqual({ resultado: 'descartada' });
    expect(await stock()).toBe(12);
    expect((await fx.sim.requests()).filter((r) => r.path.includes('/por-caja/'))).toEqual([]);
  });

  test('a sale the upload took to the server is voided there with the reason and the supervisor', async () => {
    await queueSale();
    await syncPendingTickets(TEST_BRANCH);
    const [sale] = (await records()).sales ?? [];
    expect(await voidQueuedSale(request())).toEqual({ resultado: 'anulada', ticketNumber: String(sale?.ticketNumber) });
    const after = await records();
    expect(after.saleVoids).toEqual([expect.objectContaining({ saleId: sale?.id, reason: 'Cliente desistió', cashierUserId: 'u-super' })]);
    expect(after.sales?.[0]?.status).toBe('voided');
  });

  test('an upload in progress, then the server still receiving the sale, are waited for with their texts', async () => {
    await queueSale();
    await markSyncing(UUID);
    await fx.sim.control('POST', '/faults', { route: 'GET /v1/sales/tickets/por-caja/:clientUuid', status: 200, body: { estado: 'en-proceso' }, times: 1 });
    const waits: WaitReason[] = [];
    const result = await voidQueuedSale(request({
      alEsperar: (porque) => {
        waits.push(porque);
        // The upload pass gives the row back (its post failed): the void goes on.
        if (porque === 'subiendo') void devolverALaCola(UUID);
      },
    }));
    expect(result).toEqual({ resultado: 'descartada' });
    expect(waits[0]).toBe('subiendo');
    expect(waits).toContain('recibiendo');
  });

  test('a sale paid by card is refused before anything is asked', async () => {
    await queueSale([{ paymentMethod: 'TDD', amountUsd: 3.1781, amountBs: 116 }]);
    const before = (await fx.sim.requests()).length;
    const result = await voidQueuedSale(request());
    expect(result).toEqual({
      resultado: 'no-se-puede',
      motivo: 'Esta venta se cobró con tarjeta de débito: anularla no le devuelve ese dinero al cliente. Emita su factura y haga la devolución, que reintegra por el mismo medio.',
    });
    expect((await fx.sim.requests()).length).toBe(before);
    expect(await queueRows()).toEqual([{ sync_status: 'pending' }]);
  });

  test('a server that keeps receiving the sale is waited for about once a second for 120 s, then the void gives up', async () => {
    await queueSale();
    await fx.sim.arm({ route: 'GET /v1/sales/tickets/por-caja/:clientUuid', status: 200, body: { estado: 'en-proceso' } });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      const waits: WaitReason[] = [];
      let settled = false;
      const result = voidQueuedSale(request({ pausaMs: undefined, alEsperar: (porque) => void waits.push(porque) }));
      void result.finally(() => (settled = true));
      while (!settled) {
        const seen = waits.length;
        while (waits.length === seen && !settled) await new Promise((next) => setImmediate(next));
        await vi.advanceTimersByTimeAsync(1_000);
      }
      expect(await result).toEqual({ resultado: 'no-se-puede', motivo: VOID_STILL_UPLOADING });
      expect(VOID_STILL_UPLOADING).toBe('La venta sigue subiéndose al servidor. Espere un momento y vuelva a intentar la anulación.');
      expect(waits.length).toBeGreaterThanOrEqual(119);
      expect(waits.length).toBeLessThanOrEqual(121);
      expect(new Set(waits)).toEqual(new Set(['recibiendo']));
    } finally {
      vi.useRealTimers();
    }
    expect(await queueRows()).toEqual([{ sync_status: 'pending' }]);
  });
});

describe('voidPostedTicket', () => {
  async function postedSale() {
    await queueSale();
    await syncPendingTickets(TEST_BRANCH);
    const [sale] = (await records()).sales ?? [];
    return sale as { id: string; status: string };
  }

  test('offline it is refused with the text for a sale on the server, and nothing is sent', async () => {
    const sale = await postedSale();
    setConnectivityOffline();
    const before = (await fx.sim.requests()).length;
    expect(await voidPostedTicket({ ticketId: sale.id, clientUuid: UUID, terminalId: TEST_TERMINAL, reason: 'Cliente desistió' }))
      .toEqual({ anulada: false, motivo: voidRuleMessages.subidaSinRed });
    expect((await fx.sim.requests()).length).toBe(before);
  });

  test('a drawer that cannot be read after the server voided is a warning, and the void stands', async () => {
    const sale = await postedSale();
    await upsertLocalCashSession({
      id: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: '2026-12-17 12:00:00', closedAt: null,
      openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {},
    });
    await execute('ALTER TABLE local_cash_sessions RENAME TO local_cash_sessions_gone');
    const result = await voidPostedTicket({ ticketId: sale.id, clientUuid: UUID, terminalId: TEST_TERMINAL, reason: 'Cliente desistió', autorizadoPor: 'u-super' });
    expect(result).toEqual({ anulada: true, avisoGaveta: expect.stringContaining('La venta quedó anulada, pero no se pudo refrescar la gaveta') });
    expect((await records()).sales?.[0]?.status).toBe('voided');
  });
});
