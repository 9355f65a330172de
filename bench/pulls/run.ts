// Forced pull of a chain-sized catalogue (100,000 products with one or two barcodes and
// some scheduled prices, 150,000 lots) from the back-end simulator into a fresh pos.db by
// the page's own code: in the real window through WebDriver (the path that ships) and in
// Chromium through the test host. Baseline in the same run: the same rows in one
// transaction of plain INSERTs through better-sqlite3 into the same migrated schema.
// Prints each set's time and statements, and the bridge round trip measured alongside.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { WebDriver } from 'selenium-webdriver';
import { withBundleInTestHost } from '../test-host';
import { bundleForPage } from '../../tools/page-bundle';
import { applyMigrations, readMigrations } from '../../page/local-db/testing/migration-runner';
import { openConnection } from '../../page/local-db/testing/node-sql';
import { PULLED_PRODUCT_COLUMNS } from '../../page/local-db/pulled-catalogue';
import { productRowFromWire } from '../../page/sync/pull-products';
import { lotFromWire } from '../../page/sync/pull-lots';
import { generateCatalogue } from '../../simulators/backend/demo-catalogue';
import { startTestBackend, TEST_BRANCH, TEST_TERMINAL_KEY } from '../../simulators/backend/testing';
import { WindowDriver } from '../../e2e/window/till';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/test/src/velto-test-host');
const PRODUCTS = Number(process.env.BENCH_PRODUCTS ?? 100_000);
const LOTS = Number(process.env.BENCH_LOTS ?? 150_000);
const SEED = 17;
const ROUND_TRIPS = 300;
const WHERE = (process.env.BENCH_WHERE ?? 'window,host').split(',');
/** 0: the lots read after the products, as before the bootstrap read them ahead. */
const LOTS_AHEAD = process.env.BENCH_LOTS_AHEAD !== '0';

interface Figures {
  productsMs: number;
  /** From the products' start to the lots' end (with the lots read ahead, they overlap the products). */
  bothMs: number;
  productStatements: number;
  /** Bridge calls that wrote or read pos.db: a batch is one. */
  productCalls: number;
  products: number;
  lotsMs: number;
  lotStatements: number;
  lotCalls: number;
  lots: number;
  roundTripP50Ms: number;
  /** Time the product pull spent awaiting its batches: the bridge both ways and the host's statements. */
  productBatchMs: number;
  /** The product pull's slowest batch (the search indexes' fill, when a first pull holds them to its end). */
  productSlowestBatchMs: number;
  /** Characters of bound text the product pull sent. */
  productBoundChars: number;
  /** One page of 1,000 products, 100 times over (100,000 rows) in the same engine: its JSON parsed, mapped to rows, the rows JSON-encoded. */
  parseMs: number;
  mappingMs: number;
  encodeMs: number;
  /** The bridge alone carrying a product pull's worth of bound text: a page's rows as JSON text, bound to `SELECT length(?)` 130 times (some 45 M characters). */
  carryMs: number;
  carriedChars: number;
  stored: { products: number; barcodes: number; prices: number; lots: number };
}

/** The page's pulls and a statement counter, bundled for a page that has the bridge. */
function bundlePulls(): Promise<string> {
  return bundleForPage(
    `import { configureClientForTests } from '../../page/backend/api-client';
     import { setCachedApiKey } from '../../page/session/pairing-store';
     import { select, setSqlBackend } from '../../page/local-db/db';
     import { load } from '../../page/platform/sql';
     import { productRowFromWire, pullProducts } from '../../page/sync/pull-products';
     import { readStockLotsAhead, refreshStockLots } from '../../page/sync/pull-lots';
     let statements = 0;
     let calls = 0;
     let batchMs = 0;
     let slowestBatchMs = 0;
     let boundChars = 0;
     setSqlBackend(async (url) => {
       const db = await load(url);
       return { ...db,
         execute: (q, v) => { statements += 1; calls += 1; return db.execute(q, v); },
         select: (q, v) => { statements += 1; calls += 1; return db.select(q, v); },
         batch: async (list) => {
           statements += list.length; calls += 1;
           for (const s of list) for (const v of s.values) if (typeof v === 'string') boundChars += v.length;
           const t = performance.now();
           try { return await db.batch(list); } finally {
             const took = performance.now() - t;
             batchMs += took;
             slowestBatchMs = Math.max(slowestBatchMs, took);
           }
         } };
     });
     // A page of products parsed, mapped and encoded 100 times: the page's own share per 100,000 rows.
     async function pageWork(apiUrl, key, branch) {
       const answer = await fetch(apiUrl + '/v1/products?branchId=' + branch + '&isActive=true&page=1&limit=1000', { headers: { 'X-Terminal-Api-Key': key } });
       const text = await answer.text();
       let parseMs = 0, mappingMs = 0, encodeMs = 0, t0 = 0;
       const rows0 = JSON.parse(text).data;
       for (let i = 0; i < 100; i++) {
         let t = performance.now();
         const rows = JSON.parse(text).data;
         parseMs += performance.now() - t;
         t = performance.now();
         const mapped = rows.map(productRowFromWire);
         mappingMs += performance.now() - t;
         t = performance.now();
         JSON.stringify(mapped);
         encodeMs += performance.now() - t;
       }
       // The same text through the bridge with next to no engine work: what carrying the bytes costs.
       const carried = JSON.stringify(rows0.map(productRowFromWire));
       let carriedChars = 0;
       t0 = performance.now();
       for (let i = 0; i < 130; i++) { await select('SELECT length(?) AS n', [carried]); carriedChars += carried.length; }
       const carryMs = performance.now() - t0;
       return { parseMs, mappingMs, encodeMs, carryMs, carriedChars };
     }
     async function run(apiUrl, key, branch, roundTrips, lotsAhead) {
       configureClientForTests({ apiUrl, timeoutMs: 120000 });
       setCachedApiKey(key);
       await select('SELECT 1');
       const times = [];
       for (let i = 0; i < roundTrips; i++) { const t = performance.now(); await select('SELECT 1'); times.push(performance.now() - t); }
       times.sort((a, b) => a - b);
       statements = 0;
       calls = 0;
       batchMs = 0;
       slowestBatchMs = 0;
       boundChars = 0;
       const t0 = performance.now();
       let t = t0;
       // As the bootstrap does: the lots read while the products are written, stored after them.
       const ahead = lotsAhead ? readStockLotsAhead(branch, { force: true, quien: 'bench' }) : undefined;
       const products = await pullProducts(branch, true);
       const productsMs = performance.now() - t;
       const productStatements = statements;
       const productCalls = calls;
       const productBatchMs = batchMs;
       const productSlowestBatchMs = slowestBatchMs;
       const productBoundChars = boundChars;
       statements = 0;
       calls = 0;
       t = performance.now();
       const lots = await refreshStockLots(branch, { force: true, quien: 'bench', ahead });
       const lotsMs = performance.now() - t;
       const bothMs = performance.now() - t0;
       const lotStatements = statements;
       const lotCalls = calls;
       const [stored] = await select("SELECT (SELECT COUNT(*) FROM products) AS products, (SELECT COUNT(*) FROM product_barcodes) AS barcodes, (SELECT COUNT(*) FROM scheduled_prices) AS prices, (SELECT COUNT(*) FROM inventory_lots) AS lots");
       const work = await pageWork(apiUrl, key, branch);
       return { productsMs, bothMs, productStatements, productCalls, products, lotsMs, lotStatements, lotCalls, lots,
         roundTripP50Ms: times[Math.floor(times.length / 2)], productBatchMs, productSlowestBatchMs, productBoundChars, ...work, stored };
     }
     globalThis.veltoBench = { run };`,
    join(REPO_ROOT, 'bench/pulls'),
  );
}

async function throughTestHost(bundle: string, apiUrl: string, backendUrl: string): Promise<Figures> {
  if (!existsSync(HOST_BINARY)) throw new Error(`no test host at ${HOST_BINARY} (set VELTO_TEST_HOST)`);
  return withBundleInTestHost(HOST_BINARY, REPO_ROOT, 'velto-bench-pulls-', bundle, (page) =>
    page.evaluate(({ apiUrl, key, branch, roundTrips, lotsAhead }) =>
      (globalThis as unknown as { veltoBench: { run(...a: unknown[]): Promise<Figures> } }).veltoBench.run(apiUrl, key, branch, roundTrips, lotsAhead),
    { apiUrl, key: TEST_TERMINAL_KEY, branch: TEST_BRANCH, roundTrips: ROUND_TRIPS, lotsAhead: LOTS_AHEAD }), { env: { VELTO_BACKEND_URL: backendUrl } });
}

async function throughWindow(bundle: string, apiUrl: string, backendUrl: string): Promise<Figures> {
  const driver = new WindowDriver(backendUrl);
  let till: WebDriver | undefined;
  try {
    await driver.start();
    till = await driver.open();
    await till.manage().setTimeouts({ script: 30 * 60_000 });
    await till.wait(async () => (await till!.executeScript<string>('return document.readyState;')) === 'complete', 30_000);
    await till.executeScript(`${bundle}\nreturn true;`);
    return await till.executeAsyncScript<Figures>(
      `const [apiUrl, key, branch, roundTrips, lotsAhead, done] = arguments;
       globalThis.veltoBench.run(apiUrl, key, branch, roundTrips, lotsAhead).then(done, (e) => done({ error: String(e && e.stack || e) }));`,
      apiUrl, TEST_TERMINAL_KEY, TEST_BRANCH, ROUND_TRIPS, LOTS_AHEAD,
    );
  } finally {
    await till?.quit().catch(() => {});
    await driver.stop();
  }
}

/** The same rows, mapped by the page's own functions, in one transaction of plain INSERTs. */
function betterSqliteBaseline(): { productsMs: number; lotsMs: number } {
  const folder = mkdtempSync(join(tmpdir(), 'velto-bench-pulls-direct-'));
  const conn = openConnection(join(folder, 'pos.db'));
  try {
    applyMigrations(conn, readMigrations());
    const { products, lots } = generateCatalogue(PRODUCTS, LOTS, SEED, TEST_BRANCH);
    const insertProduct = conn.prepare(`INSERT INTO products (${PULLED_PRODUCT_COLUMNS.join(', ')}, updated_at)
      VALUES (${PULLED_PRODUCT_COLUMNS.map(() => '?').join(', ')}, datetime('now'))`);
    const insertBarcode = conn.prepare('INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES (?, ?, ?, ?)');
    const insertPrice = conn.prepare('INSERT INTO scheduled_prices (product_id, effective_from, price_usd) VALUES (?, ?, ?)');
    const insertLot = conn.prepare(`INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date,
      quantity_available, sale_price, status, expiry_signal) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`);
    // Mapped before the clock starts: the baseline is the database's share alone.
    const productRows = products.map((p) => ({
      row: productRowFromWire(p),
      barcodes: (p.barcodes as { id: string; barcode: string; isPrimary: boolean }[]).map((b) => [b.id, p.id, b.barcode, b.isPrimary ? 1 : 0]),
      prices: (p.proximosPrecios as { desde: string; priceUsd: number }[]).map((x) => [p.id, new Date(x.desde).toISOString(), x.priceUsd]),
    }));
    const lotRows = lots.map((l) => lotFromWire(l, TEST_BRANCH));
    let t = performance.now();
    conn.transaction(() => {
      for (const p of productRows) {
        insertProduct.run(...p.row);
        for (const b of p.barcodes) insertBarcode.run(...b);
        for (const x of p.prices) insertPrice.run(...x);
      }
    })();
    const productsMs = performance.now() - t;
    t = performance.now();
    conn.transaction(() => {
      for (const row of lotRows) {
        insertLot.run(row.id, row.product_id, row.branch_id, row.lot_number, row.expiration_date, row.quantity_available,
          row.sale_price, row.status, row.expiry_signal);
      }
    })();
    return { productsMs, lotsMs: performance.now() - t };
  } finally {
    conn.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

const s = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

/** The simulator alone: every page of products fetched by a plain loop, no page code and no database. */
async function serveOnly(apiUrl: string, limit: number): Promise<number> {
  const t = performance.now();
  for (let page = 1, received = 0; ; page += 1) {
    const answer = await fetch(`${apiUrl}/v1/products?branchId=${TEST_BRANCH}&isActive=true&page=${page}&limit=${limit}`,
      { headers: { 'X-Terminal-Api-Key': TEST_TERMINAL_KEY } });
    const { data, total } = await answer.json() as { data: unknown[]; total: number };
    received += data.length;
    if (!data.length || received >= total) break;
  }
  return performance.now() - t;
}

function report(where: string, f: Figures & { error?: string }): void {
  if (f.error) throw new Error(`${where}: ${f.error}`);
  console.log(`${where}: products ${s(f.productsMs)} in ${f.productStatements} statements, ${f.productCalls} calls (${f.products} received); `
    + `lots ${s(f.lotsMs)}${LOTS_AHEAD ? ' after them (read ahead)' : ''} in ${f.lotStatements} statements, ${f.lotCalls} calls (${f.lots} received); both ${s(f.bothMs)}; `
    + `bridge round trip p50 ${f.roundTripP50Ms.toFixed(3)} ms; `
    + `round trip x calls ${s(f.roundTripP50Ms * (f.productCalls + f.lotCalls))}; stored ${JSON.stringify(f.stored)}`);
  console.log(`${where}, products apart: awaiting batches ${s(f.productBatchMs)}, the slowest ${s(f.productSlowestBatchMs)} (bridge and host, ${(f.productBoundChars / 1e6).toFixed(1)} M characters bound); `
    + `per 100,000 rows in the page: JSON parse ${s(f.parseMs)}, mapping ${s(f.mappingMs)}, JSON encode ${s(f.encodeMs)}; `
    + `the bridge alone carrying ${(f.carriedChars / 1e6).toFixed(1)} M characters of rows ${s(f.carryMs)}`);
}

async function main(): Promise<void> {
  const sim = await startTestBackend();
  try {
    console.log(JSON.stringify(await sim.control('POST', '/catalogue', { products: PRODUCTS, lots: LOTS, seed: SEED })));
    for (const limit of [200, 1000]) console.log(`simulator alone, pages of ${limit}: ${s(await serveOnly(sim.apiUrl, limit))}`);
    const bundle = await bundlePulls();
    if (WHERE.includes('window')) report('window (WebDriver)', await throughWindow(bundle, sim.apiUrl, sim.url));
    if (WHERE.includes('host')) report('test host (Chromium)', await throughTestHost(bundle, sim.apiUrl, sim.url));
    const direct = betterSqliteBaseline();
    console.log(`better-sqlite3, one transaction of plain INSERTs: products ${s(direct.productsMs)}, lots ${s(direct.lotsMs)}, `
      + `both ${s(direct.productsMs + direct.lotsMs)} (goal: both sets in the window within 12 s)`);
  } finally {
    await sim.close();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
