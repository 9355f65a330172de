// The counter's scan at chain scale, timed in one run on three roads to the same pos.db:
// the real window under WebDriver (the road that ships), Chromium through the test host,
// and better-sqlite3 in this process. Each side starts from its own copy of one file.
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { WebDriver } from 'selenium-webdriver';
import { findLocalProductByBarcode } from '../../page/local-db/catalogue';
import { execute, select, setSqlBackend } from '../../page/local-db/db';
import { createNodeSql } from '../../page/local-db/testing/node-sql';
import { toCartProduct } from '../../page/sales/cart-product';
import { findLotsForProduct } from '../../page/sales/counter-lots';
import { applyPricingToProduct, resolveEffectivePrice } from '../../page/sales/counter-prices';
import { bundleForPage } from '../../tools/page-bundle';
import { WindowDriver } from '../../e2e/window/till';
import { COUNTER_BRANCH, scanCodes, writeCounterDatabase } from '../catalogue/counter-dataset';
import { withBundleInTestHost } from '../test-host';
import { percentile } from '../percentiles';
import { callInWindow } from '../window-call';
import { findApplicablePromotions } from '../../page/local-db/promotions';
import { cartReducer, initialCartState } from '../../page/sales/cart-state';
import { computeCartTotals } from '../../page/sales/cart-totals';
import { chooseLinePromotion, linePromoUpdate } from '../../page/sales/line-promotions';
import { counterPickReads, readCounterScan } from '../../page/sales/counter-scan';
import { lineInOneRead, timeLines, timeScans, type LineApi, type LineSamples, type ScanSamples } from './lookup';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/test/src/velto-test-host');
const SCANS = Number(process.env.BENCH_SCANS ?? 2000);
const WARMUP = Number(process.env.BENCH_WARMUP ?? 50);
const ROUND_TRIPS = 500;
const SIDES = (process.env.BENCH_SIDES ?? 'window,test-host,direct').split(',');

interface SideResult { scans: ScanSamples; lines: LineSamples; oneRead: LineSamples; roundTrips: number[]; twoTrips: number[] }

// ---------------------------------------------------------------- the loop in a page

const PAGE_ENTRY = `
  import { findLocalProductByBarcode } from '../../page/local-db/catalogue';
  import { execute, select } from '../../page/local-db/db';
  import { toCartProduct } from '../../page/sales/cart-product';
  import { findLotsForProduct } from '../../page/sales/counter-lots';
  import { applyPricingToProduct, resolveEffectivePrice } from '../../page/sales/counter-prices';
  import { findApplicablePromotions } from '../../page/local-db/promotions';
  import { cartReducer, initialCartState } from '../../page/sales/cart-state';
  import { computeCartTotals } from '../../page/sales/cart-totals';
  import { chooseLinePromotion, linePromoUpdate } from '../../page/sales/line-promotions';
  import { counterPickReads, readCounterScan } from '../../page/sales/counter-scan';
  import { lineInOneRead, timeLines, timeScans } from './lookup';
  const api = { execute, findLocalProductByBarcode, toCartProduct, resolveEffectivePrice, findLotsForProduct, applyPricingToProduct,
    findApplicablePromotions, chooseLinePromotion, linePromoUpdate, cartReducer, computeCartTotals, initialCartState,
    readCounterScan, counterPickReads };
  globalThis.veltoScan = async (codes, branch, warmup, roundTrips) => {
    const scans = await timeScans(api, codes, branch, warmup);
    const lines = await timeLines(api, codes, branch, warmup);
    const oneRead = await timeLines(api, codes, branch, warmup, lineInOneRead);
    const trips = [];
    const pairs = [];
    for (let i = 0; i < roundTrips; i++) {
      let start = performance.now();
      await select('SELECT 1');
      trips.push(performance.now() - start);
      start = performance.now();
      await select('SELECT 1');
      await select('SELECT 1');
      pairs.push(performance.now() - start);
    }
    return { scans, lines, oneRead, roundTrips: trips, twoTrips: pairs };
  };`;

// ---------------------------------------------------------------- the three sides

async function direct(file: string, codes: string[]): Promise<SideResult> {
  const folder = mkdtempSync(join(tmpdir(), 'velto-bench-scan-direct-'));
  copyFileSync(file, join(folder, 'pos.db'));
  const nodeSql = createNodeSql({ folder, poolSize: 1 });
  try {
    setSqlBackend(nodeSql.load);
    const api: LineApi = { execute, findLocalProductByBarcode, toCartProduct, resolveEffectivePrice, findLotsForProduct, applyPricingToProduct,
      findApplicablePromotions, chooseLinePromotion, linePromoUpdate, cartReducer, computeCartTotals, initialCartState,
      readCounterScan, counterPickReads };
    const scans = await timeScans(api, codes, COUNTER_BRANCH, WARMUP);
    const lines = await timeLines(api, codes, COUNTER_BRANCH, WARMUP);
    const oneRead = await timeLines(api, codes, COUNTER_BRANCH, WARMUP, lineInOneRead);
    const roundTrips: number[] = [];
    const twoTrips: number[] = [];
    for (let i = 0; i < ROUND_TRIPS; i++) {
      let start = performance.now();
      await select('SELECT 1');
      roundTrips.push(performance.now() - start);
      start = performance.now();
      await select('SELECT 1');
      await select('SELECT 1');
      twoTrips.push(performance.now() - start);
    }
    return { scans, lines, oneRead, roundTrips, twoTrips };
  } finally {
    setSqlBackend();
    nodeSql.closeAll();
    rmSync(folder, { recursive: true, force: true });
  }
}

async function throughTestHost(file: string, codes: string[], bundle: string): Promise<SideResult> {
  if (!existsSync(HOST_BINARY)) throw new Error(`no test host at ${HOST_BINARY} (set VELTO_TEST_HOST or build build/test)`);
  return withBundleInTestHost(HOST_BINARY, REPO_ROOT, 'velto-bench-scan-host-', bundle, (page) =>
    page.evaluate(
      ({ codes, branch, warmup, trips }) =>
        (globalThis as unknown as { veltoScan: (...a: unknown[]) => Promise<SideResult> }).veltoScan(codes, branch, warmup, trips),
      { codes, branch: COUNTER_BRANCH, warmup: WARMUP, trips: ROUND_TRIPS },
    ), { prepare: ({ appDir }) => copyFileSync(file, join(appDir, 'pos.db')) });
}

async function inTheWindow(file: string, codes: string[], bundle: string): Promise<SideResult> {
  const driver = new WindowDriver();
  let till: WebDriver | undefined;
  try {
    await driver.start();
    copyFileSync(file, join(driver.folders.appConfigDir, 'pos.db'));
    till = await driver.open();
    await till.wait(async () => till!.executeScript<boolean>('return Boolean(window.__VELTO_IPC__);'), 30_000, 'no bridge in the window');
    return await callInWindow<SideResult>(till, bundle, 'veltoScan', [codes, COUNTER_BRANCH, WARMUP, ROUND_TRIPS]);
  } finally {
    await till?.quit().catch(() => {});
    await driver.stop();
  }
}

// ---------------------------------------------------------------- report

function row(name: string, times: readonly number[]): string {
  const sorted = [...times].sort((a, b) => a - b);
  const cells = [50, 95, 99].map((p) => percentile(sorted, p).toFixed(3).padStart(8));
  return `${name.padEnd(60)} | ${cells.join(' ')}`;
}

async function main(): Promise<void> {
  const work = mkdtempSync(join(tmpdir(), 'velto-bench-scan-'));
  try {
    let t = performance.now();
    const { file, counts } = await writeCounterDatabase(work);
    console.log(`data set: ${counts.products} products, ${counts.lots} lots, ${counts.scheduled} scheduled prices, ${counts.promotions} promotions with ${counts.scopes} scopes in ${((performance.now() - t) / 1000).toFixed(1)} s`);
    const codes = scanCodes(SCANS);
    const bundle = await bundleForPage(PAGE_ENTRY, join(REPO_ROOT, 'bench/scan'));

    const results: [string, SideResult][] = [];
    for (const side of SIDES) {
      t = performance.now();
      if (side === 'window') results.push(['window (WebDriver)', await inTheWindow(file, codes, bundle)]);
      else if (side === 'test-host') results.push(['Chromium through the test host', await throughTestHost(file, codes, bundle)]);
      else if (side === 'direct') results.push(['better-sqlite3', await direct(file, codes)]);
      else throw new Error(`unknown side ${side}`);
      console.log(`  ${side} in ${((performance.now() - t) / 1000).toFixed(1)} s`);
    }

    console.log(`\n${SCANS} scans after ${WARMUP} warm-up scans; ${ROUND_TRIPS} round trips; milliseconds`);
    console.log(`${'road'.padEnd(60)} |      p50      p95      p99`);
    for (const [name, result] of results) {
      console.log(row(`scan, ${name}`, result.scans.times));
      console.log(row(`scan to cart line, ${name}`, result.lines.times));
      console.log(row(`  promotions look-up alone, ${name}`, result.lines.promotions));
      console.log(row(`scan to cart line in one read, ${name}`, result.oneRead.times));
      console.log(row(`  the one read alone, ${name}`, result.oneRead.promotions));
      console.log(row(`  SELECT 1, ${name}`, result.roundTrips));
      console.log(row(`  SELECT 1 twice in a row, ${name}`, result.twoTrips));
      console.log(`  found ${result.scans.found} of ${SCANS}, ${result.scans.covered} with stock for the unit, ${result.lines.promoted} lines promoted (${result.oneRead.found} found and ${result.oneRead.promoted} promoted in one read)`);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
