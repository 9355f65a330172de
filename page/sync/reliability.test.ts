// 2,000 queued sales uploaded by passes while the back end misbehaves at random (seeded):
// requests dropped, answers lost after the work, 500s, 503s and time-outs. The queue must
// end empty and the back end hold every sale exactly once.
import { beforeEach, expect, test, vi } from 'vitest';
import { countPendingTickets, enqueuePendingTicket } from '../local-db/sale-queue';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { resetConnectivityForTests } from './connectivity';
import { syncPendingTickets } from './upload-pass';

const fx = useClientFixture();
useLocalDb();

const SALES = 'POST /v1/sales/tickets';
const SALE_COUNT = 2_000;
const MAX_PASSES = 400;

beforeEach(() => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

test('2,000 sales through a misbehaving back end: none lost, none twice', { timeout: 240_000 }, async () => {
  for (let i = 0; i < SALE_COUNT; i++) {
    const clientUuid = `venta-${String(i).padStart(4, '0')}`;
    await enqueuePendingTicket({
      clientUuid, cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null,
      exchangeRateUsdBs: 36.5, payload: bareSale(clientUuid),
    });
  }
  fx.setTimeoutMs(150);
  await fx.sim.arm({ route: SALES, name: 'sin conexión', drop: true, rate: 0.01, seed: 11 });
  await fx.sim.arm({ route: SALES, name: 'respuesta perdida', dropAfter: true, rate: 0.015, seed: 12 });
  await fx.sim.arm({ route: SALES, name: 'error interno', status: 500, rate: 0.01, seed: 13 });
  await fx.sim.arm({ route: SALES, name: 'reiniciando', status: 503, rate: 0.01, seed: 14 });
  await fx.sim.arm({ route: SALES, name: 'lento', delayMs: 400, rate: 0.005, seed: 15 });

  let passes = 0;
  while ((await countPendingTickets()) > 0 && passes < MAX_PASSES) {
    await syncPendingTickets(TEST_BRANCH);
    passes += 1;
  }

  expect(await countPendingTickets()).toBe(0);
  // The faults did hit: passes ended early and sales went more than once.
  const posts = (await fx.sim.requests()).filter((r) => r.path === '/v1/sales/tickets').length;
  expect(passes).toBeGreaterThan(10);
  expect(posts).toBeGreaterThan(SALE_COUNT + 50);
  const sales = ((await fx.sim.control('GET', '/records')) as { sales?: { clientUuid: string }[] }).sales ?? [];
  const perSale = new Map<string, number>();
  for (const sale of sales) perSale.set(sale.clientUuid, (perSale.get(sale.clientUuid) ?? 0) + 1);
  expect(perSale.size).toBe(SALE_COUNT);
  expect([...perSale.values()].filter((n) => n !== 1)).toEqual([]);
});
