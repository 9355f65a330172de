// Reliability of sale posting: 1,000 sales through `registerSale` and the upload pass, in
// Node over a temporary pos.db (real migrations) and the back-end simulator on loopback,
// while a fifth of the sale posts lose their request (dropped before the server handles
// it) or their answer (dropped after). The simulator must end holding each sale once, and
// the local stock must show each sale consumed once. Prints times, retries and counts.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { configureClientForTests } from '../../page/backend/api-client';
import { execute, select, setSqlBackend } from '../../page/local-db/db';
import { countPendingTickets } from '../../page/local-db/sale-queue';
import { createNodeSql } from '../../page/local-db/testing/node-sql';
import { minimalSale } from '../../page/model/testing/ticket-payloads';
import { setStoreBackend } from '../../page/platform/store';
import { memoryStores } from '../../page/platform/testing/memory-store';
import { registerSale } from '../../page/sales/register-sale';
import { queryClient } from '../../page/shell/query-client';
import { hydrateApiKeyCache, PAIRING_FILE, resetPairingStoreForTests } from '../../page/session/pairing-store';
import { syncPendingTickets } from '../../page/sync/upload-pass';
import { startTestBackend, TEST_BRANCH, TEST_TERMINAL, TEST_TERMINAL_KEY } from '../../simulators/backend/testing';
import { assertEachSaleOnce, tallySales } from '../sales-tally';

const SALES = Number(process.env.BENCH_SALES ?? 1_000);
const DROPPED = Number(process.env.BENCH_DROPPED ?? 0.2);
/** The till's loop runs a pass now and then while the counter sells (no branch: the simulator
 * holds no lots, and a stock refresh after the pass would wipe the local one). */
const SALES_PER_PASS = 50;
const MAX_FINAL_PASSES = 200;
const ROUTE = 'POST /v1/sales/tickets';
const LOT_UNITS = 10 * SALES;
const UNITS_PER_SALE = 2;

const saleKeys = (): string[] => Array.from({ length: SALES }, (_, i) => `bench-venta-${String(i).padStart(5, '0')}`);

/** Browser storage as the page expects it; the upload pass keeps small marks there. */
class MemoryStorage {
  private values = new Map<string, string>();
  getItem = (key: string) => this.values.get(key) ?? null;
  setItem = (key: string, value: string) => void this.values.set(key, String(value));
  removeItem = (key: string) => void this.values.delete(key);
  clear = () => this.values.clear();
  key = (i: number) => [...this.values.keys()][i] ?? null;
  get length() {
    return this.values.size;
  }
}

async function main(): Promise<void> {
  const folder = mkdtempSync(join(tmpdir(), 'velto-bench-posting-'));
  const sql = createNodeSql({ folder, poolSize: 1 });
  const sim = await startTestBackend();
  const quiet = { warn: console.warn, error: console.error, info: console.info };
  try {
    setSqlBackend(sql.load);
    (globalThis as { localStorage?: unknown }).localStorage = new MemoryStorage();
    setStoreBackend(memoryStores({
      [PAIRING_FILE]: { apiKey: TEST_TERMINAL_KEY, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T1', pairedAt: '2026-01-05T13:00:00.000Z' },
    }).load);
    resetPairingStoreForTests();
    configureClientForTests({ apiUrl: sim.apiUrl });
    await hydrateApiKeyCache();
    await execute("INSERT INTO products (id, description) VALUES ('p-1', 'Acetaminofén 500 mg')");
    await execute(
      "INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, quantity_available, status) VALUES ('lot-1', 'p-1', ?, 'L1', ?, 'available')",
      [TEST_BRANCH, LOT_UNITS],
    );
    // Lost requests first, then lost answers among the rest: together DROPPED of the posts.
    const half = DROPPED / 2;
    await sim.arm({ route: ROUTE, name: 'petición perdida', drop: true, rate: half, seed: 31 });
    await sim.arm({ route: ROUTE, name: 'respuesta perdida', dropAfter: true, rate: half / (1 - half), seed: 32 });
    console.warn = console.error = console.info = () => {};

    const outcomes = { online: 0, queued: 0, enSegundoPlano: 0, rejected: 0 };
    let passes = 0;
    const started = performance.now();
    for (const [i, clientUuid] of saleKeys().entries()) {
      const sale = { ...minimalSale(clientUuid), terminalId: TEST_TERMINAL, branchId: TEST_BRANCH };
      try {
        const answer = await registerSale(sale);
        if (answer.online) outcomes.online += 1;
        else {
          outcomes.queued += 1;
          if (answer.enSegundoPlano) outcomes.enSegundoPlano += 1;
        }
      } catch {
        outcomes.rejected += 1;
      }
      if ((i + 1) % SALES_PER_PASS === 0) {
        await syncPendingTickets();
        passes += 1;
      }
    }
    const sellingSeconds = (performance.now() - started) / 1000;
    let finalPasses = 0;
    while ((await countPendingTickets()) > 0 && finalPasses < MAX_FINAL_PASSES) {
      await syncPendingTickets();
      finalPasses += 1;
    }
    const totalSeconds = (performance.now() - started) / 1000;
    Object.assign(console, quiet);

    const posts = (await sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets').length;
    const [lot] = await select<{ q: number }>("SELECT quantity_available AS q FROM inventory_lots WHERE id = 'lot-1'");
    const left = await countPendingTickets();
    const tally = await tallySales(sim, saleKeys());
    console.log(`${SALES} sales, ${Math.round(DROPPED * 100)} % of sale posts dropped (half before, half after the server's work)`);
    console.log(`answers: ${outcomes.online} online, ${outcomes.queued} queued (${outcomes.enSegundoPlano} en segundo plano), ${outcomes.rejected} rejected`);
    console.log(`posts: ${posts} for ${SALES} sales (${posts - SALES} retries); upload passes: ${passes} while selling, ${finalPasses} after`);
    console.log(`time: ${sellingSeconds.toFixed(1)} s selling, ${totalSeconds.toFixed(1)} s until the queue was empty (${left} left)`);
    console.log(`back end: ${tally.held} sale records, ${tally.lost.length} lost, ${tally.twice.length} twice`);
    console.log(`local stock: ${lot?.q} of ${LOT_UNITS} units left (${LOT_UNITS - SALES * UNITS_PER_SALE} expected)`);
    if (outcomes.rejected) throw new Error(`${outcomes.rejected} sales rejected`);
    if (left !== 0) throw new Error(`${left} rows still queued`);
    if (lot?.q !== LOT_UNITS - SALES * UNITS_PER_SALE) throw new Error('the local stock does not show each sale once');
    assertEachSaleOnce(tally, SALES);
  } finally {
    Object.assign(console, quiet);
    queryClient.clear(); // its collection timers (5 min) would keep Node running
    setSqlBackend();
    sql.closeAll();
    await sim.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
