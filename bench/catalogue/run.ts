// Catalogue look-ups at chain scale: the counter's page/local-db calls timed in Chromium
// through the real test host, then the same calls over better-sqlite3 in this process on
// the same pos.db, in one run. Prints p50/p95 of each and the page/direct ratio.
import type { ChildProcess } from 'node:child_process';
import { benchFolders, launchChromium, startHost, stopHost } from '../test-host';
import { existsSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleForPage } from '../../tools/page-bundle';
import { findLocalProductByBarcode, searchLocalProducts } from '../../page/local-db/catalogue';
import { select, setSqlBackend } from '../../page/local-db/db';
import { planLocalSaleLots } from '../../page/local-db/lots';
import { findApplicablePromotions } from '../../page/local-db/promotions';
import { createNodeSql } from '../../page/local-db/testing/node-sql';
import { BARCODES, BRANCH, generate, LOTS, makeInputs, PRODUCTS, PROMOTIONS } from './dataset';
import { OPERATIONS, timeOperations, type BenchApi } from './timing';
import { percentile } from '../percentiles';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/rel/src/velto-test-host');
const ITERATIONS = Number(process.env.BENCH_ITERATIONS ?? 200);
const WARMUP = Number(process.env.BENCH_WARMUP ?? 20);

// ---------------------------------------------------------------- host and page

function bundleLocalDb(): Promise<string> {
  return bundleForPage(
    `import { findLocalProductByBarcode, searchLocalProducts } from '../../page/local-db/catalogue';
                 import { planLocalSaleLots } from '../../page/local-db/lots';
                 import { findApplicablePromotions } from '../../page/local-db/promotions';
                 import { select } from '../../page/local-db/db';
                 import { timeOperations } from './timing';
                 globalThis.veltoBench = { api: { select, findLocalProductByBarcode, searchLocalProducts, planLocalSaleLots,
                   findApplicablePromotions }, timeOperations };`,
    join(REPO_ROOT, 'bench/catalogue'),
  );
}

// ---------------------------------------------------------------- report

function summary(times: readonly number[]): { p50: number; p95: number } {
  const sorted = [...times].sort((a, b) => a - b);
  return { p50: percentile(sorted, 50), p95: percentile(sorted, 95) };
}

function printTable(page: Record<string, number[]>, direct: Record<string, number[]>): void {
  const fmt = (n: number) => n.toFixed(3).padStart(9);
  const header = `${'operation'.padEnd(26)} | ${'page p50'.padStart(9)} ${'page p95'.padStart(9)} | ${'direct p50'.padStart(10)} ${'direct p95'.padStart(10)} | ${'ratio p50'.padStart(9)} ${'ratio p95'.padStart(9)}`;
  console.log(`\n${ITERATIONS} samples each after ${WARMUP} warm-up runs; milliseconds; ratio = page / direct`);
  console.log(header);
  console.log('-'.repeat(header.length));
  for (const name of Object.keys(page)) {
    const a = summary(page[name]!);
    const b = summary(direct[name] ?? []);
    console.log(`${name.padEnd(26)} | ${fmt(a.p50)} ${fmt(a.p95)} | ${fmt(b.p50).padStart(10)} ${fmt(b.p95).padStart(10)} | ${(a.p50 / b.p50).toFixed(1).padStart(8)}x ${(a.p95 / b.p95).toFixed(1).padStart(8)}x`);
  }
}

// ---------------------------------------------------------------- main

async function main(): Promise<void> {
  if (!existsSync(HOST_BINARY)) throw new Error(`no test host at ${HOST_BINARY} (set VELTO_TEST_HOST or build build/rel)`);
  const { root, home, configHome, appDir } = benchFolders('velto-bench-catalogue-');
  const at = '2026-03-11T15:30:00.000Z'; // a Wednesday, 11:30 in Caracas: scheduled promotions in force

  let host: ChildProcess | null = null;
  let browser: Awaited<ReturnType<typeof launchChromium>> | null = null;
  const nodeSql = createNodeSql({ folder: appDir, poolSize: 1 });
  try {
    // The real migrations and the host's ledger, so the host opens the file as its own.
    let t = performance.now();
    await nodeSql.load('sqlite:pos.db');
    nodeSql.closeAll();
    generate(join(appDir, 'pos.db'));
    console.log(`data set: ${PRODUCTS} products, ${LOTS} lots, ${BARCODES} barcodes, ${PROMOTIONS} promotions in ${((performance.now() - t) / 1000).toFixed(1)} s`);
    const inputs = makeInputs(ITERATIONS);

    const started = await startHost(HOST_BINARY, REPO_ROOT, home, configHome);
    host = started.child;
    browser = await launchChromium();
    const page = await browser.newPage();
    page.on('crash', () => console.error('the page crashed'));
    page.on('pageerror', (error) => console.error('page error:', error.message));
    page.on('console', (message) => { if (message.type() === 'error') console.error('page console:', message.text()); });
    host.once('exit', (code, signal) => console.error(`the test host exited (${code ?? signal})`));
    await page.goto(started.url);
    // The bundled layer reads the token from the address and speaks the host's /ipc
    // itself; it needs the page's origin, not any screen of the application.
    await page.waitForLoadState('networkidle');
    await page.evaluate(await bundleLocalDb());
    t = performance.now();
    const pageSamples: Record<string, number[]> = {};
    for (const name of OPERATIONS) {
      const started = performance.now();
      Object.assign(pageSamples, await page.evaluate(
        ({ inputs, branch, warmup, at, name }) => {
          const bench = (globalThis as unknown as {
            veltoBench: { api: BenchApi; timeOperations: typeof timeOperations };
          }).veltoBench;
          return bench.timeOperations(bench.api, inputs, branch, warmup, at, [name]);
        },
        { inputs, branch: BRANCH, warmup: WARMUP, at, name },
      ));
      console.log(`  page: ${name} in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    }
    console.log(`page through the host: ${((performance.now() - t) / 1000).toFixed(1)} s`);
    await browser.close();
    browser = null;

    t = performance.now();
    setSqlBackend(nodeSql.load);
    const api: BenchApi = { select, findLocalProductByBarcode, searchLocalProducts, planLocalSaleLots, findApplicablePromotions };
    const directSamples = await timeOperations(api, inputs, BRANCH, WARMUP, at);
    console.log(`direct better-sqlite3: ${((performance.now() - t) / 1000).toFixed(1)} s`);
    printTable(pageSamples, directSamples);
  } finally {
    nodeSql.closeAll();
    await browser?.close();
    await stopHost(host);
    if (!process.env.BENCH_KEEP) rmSync(root, { recursive: true, force: true });
    else console.log(`kept ${root}`);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
