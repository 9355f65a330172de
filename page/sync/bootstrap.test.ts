// The bootstrap run against the demo data of the back-end simulator on loopback, over
// a real, migrated pos.db: the order and counts of a complete run, the periodic mode's
// gate, a failing step ending the run, and one run at a time.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { configureClientForTests } from '../backend/api-client';
import { useClientFixture } from '../backend/testing/client-fixture';
import { demoData } from '../../simulators/backend/demo-data';
import { resetCashierRefreshForTests } from './cashier-refresh';
import { lastProductsAsOf } from './pull-products';
import { getLastBootstrapAt } from './last-sync';
import {
  BOOTSTRAP_STAGES,
  latidoDelBootstrap,
  resetBootstrapForTests,
  runBootstrap,
  type BootstrapOptions,
  type BootstrapProgress,
} from './bootstrap';

const demo = demoData();
const BRANCH = demo.branches[0]!.id;
const TERMINAL = demo.terminals[0]!.id;
const COUNTS = [
  'branches', 'terminals', 'products', 'customers', 'prescriptions', 'prescribers', 'promotions',
  'exchangeRates', 'lots', 'tickets', 'supervisors', 'cashiers', 'cashSessions',
] as const;

const fx = useClientFixture(() => demo);
useLocalDb();

beforeEach(() => {
  resetBootstrapForTests();
  resetCashierRefreshForTests();
  for (const level of ['info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => resetBootstrapForTests());

function withProgress(options: Partial<BootstrapOptions> = {}) {
  const progress: BootstrapProgress[] = [];
  const run = runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, onProgress: (p) => progress.push(p), ...options });
  return { run, progress };
}

const metadata = () =>
  select<{ table_name: string; last_pulled_at: string; row_count: number }>('SELECT * FROM sync_metadata ORDER BY table_name');
/** What the run itself writes: the full product pull keeps its own row. */
const runMetadata = async () => (await metadata()).filter((r) => r.table_name !== 'products_sin_escaneo');
const pathsAsked = async () => [...new Set((await fx.sim.requests()).map((r) => `${r.method} ${r.path}`))].sort();

describe('a complete run', () => {
  test('answers the 13 counts, reports the 15 stages in order and writes sync_metadata', async () => {
    const { run, progress } = withProgress();
    const counts = await run;

    for (const name of COUNTS) expect(counts[name], name).toEqual(expect.any(Number));
    expect(counts).toMatchObject({ branches: 2, terminals: 2, prescribers: 8, promotions: 2, exchangeRates: 6, supervisors: 2, cashSessions: 0 });
    expect(counts.products).toBe(demo.products.length);
    expect(Date.parse(counts.finishedAt)).toBeGreaterThanOrEqual(Date.parse(counts.startedAt));

    const stages = progress.map((p) => p.step).filter((step, i, all) => all.indexOf(step) === i);
    expect(stages).toEqual([...BOOTSTRAP_STAGES]);
    const ordinals = progress.map((p) => BOOTSTRAP_STAGES.indexOf(p.step));
    expect(ordinals).toEqual([...ordinals].sort((a, b) => a - b));
    expect(progress).toContainEqual({ step: 'org', rows: 4 });
    expect(progress).toContainEqual({ step: 'products', rows: demo.products.length });

    const rows = await metadata();
    expect(rows.map((r) => r.table_name)).toEqual([
      'customers', 'exchange_rates', 'inventory_lots', 'local_branches', 'local_cash_sessions', 'local_cashiers', 'local_sale_tickets',
      'local_supervisors', 'local_terminals', 'prescribers', 'prescriptions', 'products', 'products_delta', 'products_sin_escaneo', 'promotions',
    ]);
    for (const row of rows.filter((r) => !r.table_name.startsWith('products_'))) expect(row.last_pulled_at, row.table_name).toBe(counts.finishedAt);
    const asOf = lastProductsAsOf();
    expect(asOf).not.toBeNull();
    expect(rows.find((r) => r.table_name === 'products_delta')).toEqual({
      table_name: 'products_delta', last_pulled_at: new Date(Date.parse(asOf!) - 10 * 60_000).toISOString(), row_count: demo.products.length,
    });
    expect(await getLastBootstrapAt()).toBe(counts.finishedAt);
  });

  test('stores the terminal id under "pos_caja_emparejada"', async () => {
    await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL });
    expect(await select("SELECT value FROM app_settings WHERE key = 'pos_caja_emparejada'")).toEqual([{ value: TERMINAL }]);
  });

  test.each([
    { failing: 'GET /v1/quotes', stage: 'prescriptions' },
    { failing: 'GET /v1/bank-accounts', stage: 'payment_methods' },
  ])('the $stage count is reported before $failing, which has no stage of its own, runs', async ({ failing, stage }) => {
    await fx.sim.arm({ route: failing, status: 500 });
    const { run, progress } = withProgress();
    await expect(run).rejects.toThrow();
    expect(progress).toContainEqual({ step: stage, rows: expect.any(Number) });
  });
});

describe('the periodic mode', () => {
  test('right after a complete run it asks only the products, the lot changes and the current shift', async () => {
    await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL });
    await fx.sim.control('DELETE', '/requests');
    const counts = await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, alcance: 'lo-que-toca' });
    expect(await pathsAsked()).toEqual(['GET /v1/cash-sessions/current', 'GET /v1/inventory/stock-fefo/changes', 'GET /v1/products']);
    expect(Object.keys(counts).sort()).toEqual(['cashSessions', 'finishedAt', 'lots', 'products', 'startedAt']);
  });

  test("the heartbeat's beat is that periodic run", async () => {
    await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL });
    await fx.sim.control('DELETE', '/requests');
    await latidoDelBootstrap(BRANCH, TERMINAL);
    expect(await pathsAsked()).toEqual(['GET /v1/cash-sessions/current', 'GET /v1/inventory/stock-fefo/changes', 'GET /v1/products']);
  });

  test('a forced run ignores the minimum ages', async () => {
    await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL });
    const counts = await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, alcance: 'lo-que-toca', force: true });
    for (const name of COUNTS) expect(counts[name], name).toEqual(expect.any(Number));
  });
});

describe('a failing step', () => {
  test('offline: the first step logs that it waits for the connection and the run fails naming it', async () => {
    configureClientForTests({ apiUrl: 'http://127.0.0.1:9/api' });
    const failure = await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL }).catch((e: unknown) => e as Error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toMatch(/^branches/);
    expect(console.info).toHaveBeenCalledWith('[bootstrap] "branches" queda para cuando vuelva la conexión.');
    expect(await runMetadata()).toEqual([]);
  });

  test('a 500 with a body on promotions fails "promotions: 500 · …", keeps the earlier steps and writes no sync_metadata', async () => {
    await fx.sim.arm({ route: 'GET /v1/promotions', status: 500, body: { message: 'Promociones en mantenimiento' } });
    const failure = await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL }).catch((e: unknown) => e as Error);
    expect((failure as Error).message).toBe('promotions: 500 · {"message":"Promociones en mantenimiento"}');
    expect((failure as Error).cause).toMatchObject({ response: { status: 500 } });
    expect(console.error).toHaveBeenCalledWith('[bootstrap] FAIL en "promotions":', expect.objectContaining({ status: 500 }));
    expect(await select('SELECT COUNT(*) AS n FROM prescribers')).toEqual([{ n: 8 }]);
    expect(await select('SELECT COUNT(*) AS n FROM local_branches')).toEqual([{ n: 2 }]);
    expect(await select('SELECT COUNT(*) AS n FROM payment_methods')).toEqual([{ n: 0 }]);
    expect(await runMetadata()).toEqual([]);
  });

  test('the lots, read while the products are written, are stored at their stage; failing there, the run keeps the products', async () => {
    const counts = await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, force: true });
    expect(await select('SELECT COUNT(*) AS n FROM inventory_lots')).toEqual([{ n: counts.lots }]);
    expect((await fx.sim.requests()).filter((r) => r.path === '/v1/inventory/stock-fefo/changes')).toHaveLength(1);

    await fx.sim.arm({ route: 'GET /v1/inventory/stock-fefo/changes', status: 500, body: { message: 'inventario caído' } });
    const failure = await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, force: true }).catch((e: unknown) => e as Error);
    expect((failure as Error).message).toBe('lots: 500 · {"message":"inventario caído"}');
    expect(await select('SELECT COUNT(*) AS n FROM products')).toEqual([{ n: demo.products.length }]);
    expect(await select('SELECT COUNT(*) AS n FROM inventory_lots')).toEqual([{ n: counts.lots }]);
  });

  test('a failing configuration does not stop the run', async () => {
    await fx.sim.arm({ route: 'GET /v1/config', status: 500, body: { message: 'sin configuración' } });
    const counts = await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL });
    expect(counts.cashSessions).toBe(0);
    expect(console.warn).toHaveBeenCalledWith('[bootstrap] config no disponible; se usa el último snapshot', expect.anything());
  });

  test('a gated step that failed keeps its old mark: the next periodic run tries it again', async () => {
    await fx.sim.arm({ route: 'GET /v1/promotions', status: 500, times: 1 });
    await expect(runBootstrap({ branchId: BRANCH, terminalId: TERMINAL })).rejects.toThrow(/^promotions/);
    await fx.sim.control('DELETE', '/requests');
    const counts = await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, alcance: 'lo-que-toca' });
    expect(counts.promotions).toBe(2);
    expect(counts.branches).toBeUndefined();
  });
});

describe('one run at a time', () => {
  test('a call while a run is in flight gets that run', async () => {
    const first = runBootstrap({ branchId: BRANCH, terminalId: TERMINAL });
    expect(runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, alcance: 'lo-que-toca' })).toBe(first);
    await first;
  });

  test('a caller that joins a run in flight hears its progress from the start, as the one who started it', async () => {
    // The dialog opened while the start-up run goes on must show that run, not a frozen bar.
    const starter: string[] = [];
    const joiner: string[] = [];
    const first = runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, onProgress: (p) => starter.push(JSON.stringify(p)) });
    await new Promise((resolve) => setTimeout(resolve, 0));
    const joined = runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, force: true, onProgress: (p) => joiner.push(JSON.stringify(p)) });
    expect(joined).toBe(first);
    await first;
    expect(joiner).toEqual(starter);
    expect(JSON.parse(joiner.at(-1)!)).toEqual({ step: 'done' });
  });

  test('forced calls waiting behind a periodic run all hear the forced run', async () => {
    await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL });
    const periodic = runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, alcance: 'lo-que-toca' });
    const heard: string[][] = [[], []];
    const forced = heard.map((list) => runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, force: true, onProgress: (p) => list.push(p.step) }));
    await Promise.all([periodic, ...forced]);
    expect(heard[0]).toEqual(heard[1]);
    expect(heard[0]).toContain('org');
    expect(heard[0]!.at(-1)).toBe('done');
  });

  test('a forced run asked during a periodic run runs after it, and runs every step', async () => {
    await runBootstrap({ branchId: BRANCH, terminalId: TERMINAL });
    const periodic = runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, alcance: 'lo-que-toca' });
    const forced = runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, force: true });
    expect(runBootstrap({ branchId: BRANCH, terminalId: TERMINAL, force: true })).toBe(forced);
    const [p, f] = await Promise.all([periodic, forced]);
    expect(p.branches).toBeUndefined();
    for (const name of COUNTS) expect(f[name], name).toEqual(expect.any(Number));
    expect(Date.parse(f.startedAt)).toBeGreaterThanOrEqual(Date.parse(p.finishedAt));
  });
});
