// Scan to painted line on the real sales screen ("/dashboard", an open shift, a signed-in
// cashier) over the counter's catalogue of 100,000 products, in the real window under
// WebDriver and in Chromium through the test host, each on its own copy of one pos.db and
// with a back-end simulator of its own. The timed part runs in the page (./probe.ts).
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import Database from 'better-sqlite3';
import type { Browser } from 'playwright-core';
import type { WebDriver } from 'selenium-webdriver';
import { todayInCaracas } from '../../page/model/caracas-date';
import { fechaRequeridaPara } from '../../page/payments/governing-rate';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL, TEST_TERMINAL_KEY, startTestBackend, testSeed, type TestBackend } from '../../simulators/backend/testing';
import { bundleForPage } from '../../tools/page-bundle';
import { OUTCOME_MS, WindowDriver, field, pathOf, press, seeHeading } from '../../e2e/window/till';
import { COUNTER_BRANCH, writeCounterDatabase } from '../catalogue/counter-dataset';
import { tail } from '../percentiles';
import { callInWindow } from '../window-call';
import { benchFolders, launchChromium, startHost, stopHost } from '../test-host';
import type { BurstResult, PaintSamples, Scan } from './probe';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/test/src/velto-test-host');
const SIDES = (process.env.BENCH_SIDES ?? 'window,test-host').split(',');
const CART_LINES = 20;
const REPEAT_SCANS = Number(process.env.BENCH_SCANS ?? 150);
const FRESH_SCANS = Number(process.env.BENCH_FRESH ?? 60);
const WARMUP = 20;
const BURST_PER_SECOND = 20;
const BURST_SCANS = Number(process.env.BENCH_BURST ?? 200);
const KEY_CLOCK = process.env.BENCH_KEY_CLOCK ?? 'pressed';
/** A file for a CPU profile of the test host's page over the whole run (Chromium's Profiler). */
const PROFILE = process.env.BENCH_PROFILE ?? '';
/** A file for a Chromium trace of the test host's page over the run (style, layout, paint beside the scripts). */
const TRACE = process.env.BENCH_TRACE ?? '';
if (KEY_CLOCK !== 'pressed' && KEY_CLOCK !== 'handled') throw new Error(`BENCH_KEY_CLOCK is 'pressed' or 'handled', not ${KEY_CLOCK}`);
const PAUSE_MS = 60;
const SHIFT = 'cs-banco-de-pruebas';
const PAIRING = { apiKey: TEST_TERMINAL_KEY, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T1', pairedAt: '2026-01-05T13:00:00.000Z' };

interface Plan { cart: Scan[]; warmup: Scan[]; repeat: Scan[]; fresh: Scan[]; floors: string[]; burst: Scan[] }
interface SideResult { cartLines: number; single: PaintSamples; burst: BurstResult }

const PAGE_ENTRY = `
  import { findLocalProductByBarcode } from '../../page/local-db/catalogue';
  import { execute } from '../../page/local-db/db';
  import { fillCart, scanBurst, timeSingleScans } from './probe';
  const api = { findLocalProductByBarcode, execute };
  globalThis.veltoScanPaint = async (plan, branch, pauseMs, perSecond, keyClock) => {
    const added = await fillCart(api, plan.cart);
    await timeSingleScans(api, branch, plan.warmup, plan.warmup, plan.floors.slice(0, plan.warmup.length), pauseMs);
    const single = await timeSingleScans(api, branch, plan.repeat, plan.fresh, plan.floors, pauseMs);
    const inCart = plan.burst.filter((s) => added.includes(s.productId));
    const burst = await scanBurst(api, inCart, perSecond, keyClock);
    return { cartLines: added.length, single, burst };
  };`;

// ---------------------------------------------------------------- the data set

/**
 * The till's copy: the catalogue's branch becomes the paired till's, the till's branch and
 * terminal rows are there (the start-up download that would write them is held), and the
 * scans are chosen: products sold without prescription with at least 45 units in the branch.
 */
function preparePosDb(file: string): Plan {
  const db = new Database(file);
  db.prepare('UPDATE inventory_lots SET branch_id = ? WHERE branch_id = ?').run(TEST_BRANCH, COUNTER_BRANCH);
  db.prepare("UPDATE promotion_scopes SET scope_id = ? WHERE scope_type = 'branch' AND scope_id = ?").run(TEST_BRANCH, COUNTER_BRANCH);
  db.prepare("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))").run(TEST_BRANCH);
  db.prepare("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now'))")
    .run(TEST_TERMINAL, TEST_BRANCH);
  const rows = db.prepare(`
    SELECT p.id AS productId, MAX(b.barcode) AS code FROM products p
      JOIN product_barcodes b ON b.product_id = p.id
    WHERE p.is_active = 1
      AND (SELECT SUM(quantity_available) FROM inventory_lots l WHERE l.product_id = p.id AND l.branch_id = ? AND l.status = 'available'
           AND (l.expiration_date IS NULL OR l.expiration_date > date('now'))) >= 45
    GROUP BY p.id ORDER BY (CAST(SUBSTR(p.id, 6) AS INTEGER) * 7919) % 100003`).all(TEST_BRANCH) as Scan[];
  db.close();
  const cart = rows.slice(0, CART_LINES);
  const fresh = rows.slice(CART_LINES, CART_LINES + WARMUP + FRESH_SCANS);
  const round = (n: number, offset = 0) => Array.from({ length: n }, (_, i) => cart[(i + offset) % cart.length]!);
  return {
    cart,
    warmup: round(WARMUP),
    repeat: round(REPEAT_SCANS),
    fresh: fresh.slice(WARMUP),
    floors: rows.slice(0, REPEAT_SCANS).map((r) => r.code),
    burst: round(BURST_SCANS, 3),
  };
}

// ---------------------------------------------------------------- the simulator

async function simulator(): Promise<TestBackend> {
  const governing = fechaRequeridaPara(todayInCaracas(), new Set());
  const sim = await startTestBackend(testSeed({
    rates: [{ rate: 500, effectiveDate: governing, source: 'BCV' }],
    paymentMethods: [{ id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true }],
  }));
  await sim.control('POST', '/records/cashSessions', {
    id: SHIFT, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  // The start-up download would replace the catalogue in pos.db with the simulator's lists.
  await sim.arm({ route: 'GET /v1/branches', name: 'descarga de referencia retenida', delayMs: 600_000 });
  return sim;
}

function seedFolder(appDir: string, file: string): void {
  copyFileSync(file, join(appDir, 'pos.db'));
  writeFileSync(join(appDir, '.pairing.dat'), JSON.stringify(PAIRING), { mode: 0o600 });
}

// ---------------------------------------------------------------- the two sides

async function inTheWindow(file: string, plan: Plan, bundle: string): Promise<SideResult> {
  const sim = await simulator();
  const driver = new WindowDriver(sim.url);
  let till: WebDriver | undefined;
  try {
    seedFolder(driver.folders.appConfigDir, file);
    await driver.start();
    till = await driver.open();
    await seeHeading(till, 'Inicie sesión');
    await (await field(till, 'Usuario')).sendKeys('cajera');
    await (await field(till, 'Contraseña')).sendKeys(TEST_CASHIER.password);
    await press(till, 'Iniciar sesión');
    await till.wait(async () => (await pathOf(till!)) === '/dashboard', OUTCOME_MS, 'the counter did not open');
    await seeHeading(till, 'Total a Pagar');
    return await callInWindow<SideResult>(till, bundle, 'veltoScanPaint', [plan, TEST_BRANCH, PAUSE_MS, BURST_PER_SECOND, KEY_CLOCK]);
  } finally {
    await till?.quit().catch(() => {});
    await driver.stop();
    await sim.close();
  }
}

async function throughTestHost(file: string, plan: Plan, bundle: string): Promise<SideResult> {
  const sim = await simulator();
  const folders = benchFolders('velto-bench-scan-paint-');
  let host: Awaited<ReturnType<typeof startHost>> | null = null;
  let browser: Browser | null = null;
  try {
    seedFolder(folders.appDir, file);
    host = await startHost(HOST_BINARY, REPO_ROOT, folders.home, folders.configHome, { VELTO_BACKEND_URL: sim.url });
    const { origin, searchParams } = new URL(host.url);
    const login = await fetch(`${sim.apiUrl}/v1/auth/email/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY }, body: JSON.stringify(TEST_CASHIER),
    });
    const { token } = (await login.json()) as { token: string };
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
    const query = new URLSearchParams({ token: searchParams.get('token') ?? '', backend: sim.url, usuario: 'u-1' });
    await page.goto(`${origin}/dashboard?${query.toString()}`);
    await page.getByRole('heading', { name: 'Total a Pagar' }).waitFor({ timeout: 60_000 });
    await page.evaluate(bundle);
    const cdp = PROFILE ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    if (TRACE) await browser.startTracing(page, { path: TRACE, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing'] });
    const result = await page.evaluate(
      ({ plan, branch, pause, perSecond, keyClock }) =>
        (globalThis as unknown as { veltoScanPaint: (...a: unknown[]) => Promise<SideResult> }).veltoScanPaint(plan, branch, pause, perSecond, keyClock),
      { plan, branch: TEST_BRANCH, pause: PAUSE_MS, perSecond: BURST_PER_SECOND, keyClock: KEY_CLOCK },
    );
    if (cdp) {
      const { profile } = await cdp.send('Profiler.stop');
      writeFileSync(PROFILE, JSON.stringify(profile));
      console.log(`  CPU profile of the test host's page in ${PROFILE}`);
    }
    if (TRACE) {
      await browser.stopTracing();
      console.log(`  trace of the test host's page in ${TRACE}`);
    }
    return result;
  } finally {
    await browser?.close();
    await stopHost(host?.child ?? null);
    rmSync(folders.root, { recursive: true, force: true });
    await sim.close();
  }
}

// ---------------------------------------------------------------- report

function row(name: string, times: readonly number[]): string {
  const { p50, p95, p99 } = tail(times);
  return `${name.padEnd(58)} | ${[p50, p95, p99].map((v) => v.toFixed(1).padStart(7)).join(' ')} | ${String(times.length).padStart(5)}`;
}

const load = () => loadavg().map((v) => v.toFixed(1)).join(' ');

async function main(): Promise<void> {
  const work = mkdtempSync(join(tmpdir(), 'velto-bench-scan-paint-'));
  try {
    let t = performance.now();
    const { file, counts } = await writeCounterDatabase(work);
    const plan = preparePosDb(file);
    console.log(`data set: ${counts.products} products, ${counts.lots} lots, ${counts.promotions} promotions in ${((performance.now() - t) / 1000).toFixed(1)} s`);
    const bundle = await bundleForPage(PAGE_ENTRY, join(REPO_ROOT, 'bench/scan-paint'));

    const results: [string, SideResult][] = [];
    for (const side of SIDES) {
      t = performance.now();
      console.log(`  ${side}: load average ${load()} at ${new Date().toISOString()}`);
      if (side === 'window') results.push(['window', await inTheWindow(file, plan, bundle)]);
      else if (side === 'test-host') results.push(['test host', await throughTestHost(file, plan, bundle)]);
      else throw new Error(`unknown side ${side}`);
      console.log(`  ${side} in ${((performance.now() - t) / 1000).toFixed(1)} s, load average ${load()}`);
    }

    console.log(`\nmilliseconds; ${CART_LINES}-line cart`);
    console.log(`${'road'.padEnd(58)} |     p50     p95     p99 |     n`);
    for (const [name, { cartLines, single, burst }] of results) {
      console.log(row(`scan to painted quantity, ${name}`, single.quantity));
      console.log(row(`  of which the page's work, to the quantity in the DOM, ${name}`, single.quantityInDom));
      console.log(row(`scan to "Producto escaneado", ${name}`, single.dialog));
      console.log(row(`  bare findLocalProductByBarcode, ${name}`, single.lookup));
      console.log(row(`  empty animation frame, ${name}`, single.emptyFrame));
      console.log(row(`  at ${burst.perSecond} scans/s: scan to painted quantity, ${name}`, burst.quantity));
      console.log(`  ${name}: ${cartLines} lines in the cart, ${single.missed} single scans never showed`);
      console.log(`  ${name}, ${burst.scans} scans at ${burst.perSecond}/s: dropped ${burst.dropped}, merged ${burst.merged}, other unknown ${burst.unknown}, extra units ${burst.extra}`);
      const d = tail(burst.keyDelays);
      console.log(`    keys stamped when ${burst.keyClock}; handled after falling due by p50 ${d.p50.toFixed(0)}, p95 ${d.p95.toFixed(0)}, p99 ${d.p99.toFixed(0)}`);
      console.log(`    long tasks (engine): ${burst.longTasks === null ? 'not reported by this engine' : `${burst.longTasks.length} [${burst.longTasks.map((d) => d.toFixed(0)).join(', ')}]`}`);
      console.log(`    message-loop gaps > 50 ms: ${burst.taskGaps.length} [${burst.taskGaps.map((d) => d.toFixed(0)).join(', ')}], longest ${burst.maxTaskGap.toFixed(1)}`);
      console.log(`    frame gaps > 50 ms: ${burst.frameGaps.length} [${burst.frameGaps.map((d) => d.toFixed(0)).join(', ')}], longest ${burst.maxFrameGap.toFixed(1)}`);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
