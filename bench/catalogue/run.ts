// Catalogue look-ups at chain scale: the counter's page/local-db calls timed in Chromium
// through the real test host, then the same calls over better-sqlite3 in this process on
// the same pos.db, in one run. Prints p50/p95 of each and the page/direct ratio.
import Database from 'better-sqlite3';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleForPage } from '../../tools/page-bundle';
import { chromium } from 'playwright-core';
import { findLocalProductByBarcode, searchLocalProducts } from '../../page/local-db/catalogue';
import { setSqlBackend } from '../../page/local-db/db';
import { planLocalSaleLots } from '../../page/local-db/lots';
import { findApplicablePromotions } from '../../page/local-db/promotions';
import { buildSearchText } from '../../page/local-db/search-text';
import { createNodeSql } from '../../page/local-db/testing/node-sql';
import { timeOperations, type BenchApi, type Inputs } from './timing';
import { prng } from '../../tools/prng';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/rel/src/velto-test-host');
const ITERATIONS = Number(process.env.BENCH_ITERATIONS ?? 200);
const WARMUP = Number(process.env.BENCH_WARMUP ?? 20);

const PRODUCTS = 100_000;
const LOTS = 300_000;
const BARCODES = 200_000;
const PROMOTIONS = 5_000;
const BRANCH = 'suc-1';
const OTHER_BRANCH = 'suc-2';
const CATEGORIES = 200;
const BRANDS = 400;

// ---------------------------------------------------------------- data set

const rand = prng(20260417);
const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)] as T;

const INGREDIENTS = ['AMOXICILINA', 'ÁCIDO CLAVULÁNICO', 'IBUPROFENO', 'PARACETAMOL', 'LOSARTÁN', 'METFORMINA', 'OMEPRAZOL',
  'ATORVASTATINA', 'LORATADINA', 'CETIRIZINA', 'DICLOFENACO', 'AZITROMICINA', 'CIPROFLOXACINA', 'ENALAPRIL', 'AMLODIPINO',
  'SALBUTAMOL', 'PREDNISONA', 'DEXAMETASONA', 'CLONAZEPAM', 'ALPRAZOLAM', 'RANITIDINA', 'METRONIDAZOL', 'FLUCONAZOL',
  'KETOROLACO', 'NAPROXENO', 'CEFALEXINA', 'LEVOTIROXINA', 'SIMVASTATINA', 'GLIBENCLAMIDA', 'VALSARTÁN'];
const FORMS = ['TABLETAS', 'CÁPSULAS', 'SUSPENSIÓN', 'JARABE', 'GOTAS', 'CREMA', 'AMPOLLAS', 'SOBRES'];
const STRENGTHS = ['5 MG', '10 MG', '20 MG', '50 MG', '100 MG', '250 MG', '500 MG', '875 MG', '1 G', '120 ML'];
const USES = ['ANALGÉSICO', 'ANTIBIÓTICO', 'ANTIHIPERTENSIVO', 'ANTIHISTAMÍNICO', 'ANTIDIABÉTICO', 'ANSIOLÍTICO', 'ANTIINFLAMATORIO'];
const BRAND_NAMES = Array.from({ length: BRANDS }, (_, i) => `LABORATORIO ${['NORTE', 'SUR', 'ANDES', 'LLANO', 'COSTA'][i % 5]} ${i}`);

const productId = (i: number) => `prod-${i}`;
const barcodeOf = (i: number) => `759${String(i).padStart(10, '0')}`;

function generate(file: string): void {
  const db = new Database(file);
  db.pragma('journal_mode = WAL');
  db.pragma('synchronous = OFF');
  const insertProduct = db.prepare(`INSERT INTO products (id, ean, internal_code, description, short_name, category_id,
    category_name, brand_id, brand_name, presentation, current_price_usd, requires_recipe, is_controlled, is_active,
    active_ingredients, therapeutic_uses, search_text, product_type)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
  const insertBarcode = db.prepare('INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES (?, ?, ?, ?)');
  const insertLot = db.prepare(`INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date,
    quantity_available, sale_price, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`);
  const insertPromotion = db.prepare(`INSERT INTO promotions (id, name, type, value, buy_quantity, get_quantity, min_quantity,
    max_uses, uses_count, priority, stackable, effective_from, effective_to, is_active, max_discount_percent, discount_mode,
    days_of_week, hour_from, hour_to) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
  const insertScope = db.prepare('INSERT INTO promotion_scopes (id, promotion_id, scope_type, scope_id, category_ids) VALUES (?, ?, ?, ?, ?)');

  db.transaction(() => {
    for (let i = 0; i < PRODUCTS; i++) {
      const ingredient = pick(INGREDIENTS);
      const description = `${ingredient} ${pick(STRENGTHS)} ${pick(FORMS)} X ${1 + Math.floor(rand() * 60)} #${i}`;
      const brand = Math.floor(rand() * BRANDS);
      const category = Math.floor(rand() * CATEGORIES);
      const uses = pick(USES);
      const internal = `INT-${i}`;
      insertProduct.run(productId(i), barcodeOf(i * 2), internal, description, ingredient.slice(0, 12), `cat-${category}`,
        `CATEGORÍA ${category}`, `brand-${brand}`, BRAND_NAMES[brand], pick(FORMS), Math.round(rand() * 5000) / 100,
        rand() < 0.1 ? 1 : 0, rand() < 0.02 ? 1 : 0, rand() < 0.97 ? 1 : 0, ingredient, uses,
        buildSearchText([description, ingredient.slice(0, 12), BRAND_NAMES[brand], internal, barcodeOf(i * 2), ingredient, uses]),
        rand() < 0.01 ? 'service' : 'product');
    }
    for (let i = 0; i < BARCODES; i++) insertBarcode.run(`bc-${i}`, productId(Math.floor(i / 2)), barcodeOf(i), i % 2 === 0 ? 1 : 0);
    for (let i = 0; i < LOTS; i++) {
      const product = Math.floor(i / 3);
      // Expiry from a year ago to three years ahead: some lots already expired.
      const expiry = new Date(Date.UTC(2025, 11, 1) + Math.floor(rand() * 4 * 365) * 86_400_000).toISOString().slice(0, 10);
      insertLot.run(`lot-${i}`, productId(product), i % 3 === 2 ? OTHER_BRANCH : BRANCH, `L${i}`, rand() < 0.05 ? null : expiry,
        Math.floor(rand() * 40), Math.round(rand() * 5000) / 100, rand() < 0.95 ? 'available' : 'blocked');
    }
    let scope = 0;
    for (let i = 0; i < PROMOTIONS; i++) {
      const type = pick(['percentage', 'fixed_amount', 'buy_x_get_y']);
      const scheduled = rand() < 0.2;
      insertPromotion.run(`promo-${i}`, `PROMOCIÓN ${i}`, type, type === 'percentage' ? 5 + Math.floor(rand() * 30) : 0.5,
        type === 'buy_x_get_y' ? 2 : null, type === 'buy_x_get_y' ? 1 : null, 1, rand() < 0.1 ? 100 : null,
        Math.floor(rand() * 50), Math.floor(rand() * 10), rand() < 0.5 ? 1 : 0, '2025-01-01T04:00:00.000Z',
        rand() < 0.3 ? '2025-06-01T04:00:00.000Z' : null, rand() < 0.9 ? 1 : 0, type === 'percentage' ? 40 : null,
        pick(['SUMA', 'FIJO', 'EXCLUYE', 'BASE']), scheduled ? '[1,2,3,4,5]' : null, scheduled ? '08:00' : null,
        scheduled ? '20:00' : null);
      const kind = rand();
      if (kind < 0.6) {
        for (let k = 0; k < 1 + Math.floor(rand() * 20); k++)
          insertScope.run(`scope-${scope++}`, `promo-${i}`, 'product', productId(Math.floor(rand() * PRODUCTS)), null);
      } else if (kind < 0.85) {
        insertScope.run(`scope-${scope++}`, `promo-${i}`, 'category', `cat-${Math.floor(rand() * CATEGORIES)}`, null);
      } else {
        insertScope.run(`scope-${scope++}`, `promo-${i}`, 'brand', `brand-${Math.floor(rand() * BRANDS)}`, null);
      }
      if (rand() < 0.3) insertScope.run(`scope-${scope++}`, `promo-${i}`, 'branch', rand() < 0.5 ? BRANCH : OTHER_BRANCH, null);
    }
  })();
  db.pragma('wal_checkpoint(TRUNCATE)');
  db.exec('ANALYZE');
  db.close();
}

// ---------------------------------------------------------------- inputs (same for both sides)

function makeInputs(count: number): Inputs {
  const words = INGREDIENTS.map((w) => w.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase());
  const cut = (n: number) => Array.from({ length: count }, () => pick(words).slice(0, n));
  return {
    barcodes: Array.from({ length: count }, () => barcodeOf(Math.floor(rand() * BARCODES))),
    searches: { 3: cut(3), 5: cut(5), 8: cut(8) },
    carts: Array.from({ length: count }, () => Array.from({ length: 10 }, () => ({
      productId: productId(Math.floor(rand() * PRODUCTS)),
      quantity: 1 + Math.floor(rand() * 3),
      priceUsd: 1 + Math.round(rand() * 2000) / 100,
    }))),
  };
}

// ---------------------------------------------------------------- host and page

async function startHost(home: string, configHome: string): Promise<{ child: ChildProcess; url: string }> {
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, XDG_CONFIG_HOME: configHome };
  delete env.XDG_DOWNLOAD_DIR;
  const child = spawn(HOST_BINARY, [], { cwd: REPO_ROOT, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr?.setEncoding('utf8').on('data', (chunk: string) => { stderr = (stderr + chunk).slice(-4000); });
  const url = await new Promise<string>((done, fail) => {
    let pending = '';
    const timer = setTimeout(() => fail(new Error(`the test host printed no URL in 30 s\n${stderr}`)), 30_000);
    child.stdout?.setEncoding('utf8').on('data', (chunk: string) => {
      pending += chunk;
      const match = /VELTO_TEST_HOST_URL=(\S+)/.exec(pending);
      if (match?.[1]) { clearTimeout(timer); done(match[1]); }
    });
    child.once('exit', (code) => { clearTimeout(timer); fail(new Error(`the test host exited (${code})\n${stderr}`)); });
  });
  return { child, url };
}

function bundleLocalDb(): Promise<string> {
  return bundleForPage(
    `import { findLocalProductByBarcode, searchLocalProducts } from '../../page/local-db/catalogue';
                 import { planLocalSaleLots } from '../../page/local-db/lots';
                 import { findApplicablePromotions } from '../../page/local-db/promotions';
                 import { timeOperations } from './timing';
                 globalThis.veltoBench = { api: { findLocalProductByBarcode, searchLocalProducts, planLocalSaleLots,
                   findApplicablePromotions }, timeOperations };`,
    join(REPO_ROOT, 'bench/catalogue'),
  );
}

// ---------------------------------------------------------------- report

function percentile(sorted: readonly number[], p: number): number {
  if (!sorted.length) return NaN;
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[index]!;
}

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
  const root = mkdtempSync(join(tmpdir(), 'velto-bench-catalogue-'));
  const home = join(root, 'home');
  const configHome = join(root, 'config');
  const appDir = join(configHome, 'com.quorvane.pos');
  mkdirSync(join(home, 'Downloads'), { recursive: true });
  mkdirSync(appDir, { recursive: true });
  const at = '2026-03-11T15:30:00.000Z'; // a Wednesday, 11:30 in Caracas: scheduled promotions in force

  let host: ChildProcess | null = null;
  let browser: Awaited<ReturnType<typeof chromium.launch>> | null = null;
  const nodeSql = createNodeSql({ folder: appDir, poolSize: 1 });
  try {
    // The real migrations and the host's ledger, so the host opens the file as its own.
    let t = performance.now();
    await nodeSql.load('sqlite:pos.db');
    nodeSql.closeAll();
    generate(join(appDir, 'pos.db'));
    console.log(`data set: ${PRODUCTS} products, ${LOTS} lots, ${BARCODES} barcodes, ${PROMOTIONS} promotions in ${((performance.now() - t) / 1000).toFixed(1)} s`);
    const inputs = makeInputs(ITERATIONS);

    const started = await startHost(home, configHome);
    host = started.child;
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const page = await browser.newPage();
    page.on('crash', () => console.error('the page crashed'));
    page.on('pageerror', (error) => console.error('page error:', error.message));
    page.on('console', (message) => { if (message.type() === 'error') console.error('page console:', message.text()); });
    host.once('exit', (code, signal) => console.error(`the test host exited (${code ?? signal})`));
    await page.goto(started.url);
    await page.getByText('Conectado con el equipo.').waitFor({ timeout: 30_000 });
    await page.evaluate(await bundleLocalDb());
    t = performance.now();
    const pageSamples = await page.evaluate(
      ({ inputs, branch, warmup, at }) => {
        const bench = (globalThis as unknown as {
          veltoBench: { api: BenchApi; timeOperations: typeof timeOperations };
        }).veltoBench;
        return bench.timeOperations(bench.api, inputs, branch, warmup, at);
      },
      { inputs, branch: BRANCH, warmup: WARMUP, at },
    );
    console.log(`page through the host: ${((performance.now() - t) / 1000).toFixed(1)} s`);
    await browser.close();
    browser = null;

    t = performance.now();
    setSqlBackend(nodeSql.load);
    const api: BenchApi = { findLocalProductByBarcode, searchLocalProducts, planLocalSaleLots, findApplicablePromotions };
    const directSamples = await timeOperations(api, inputs, BRANCH, WARMUP, at);
    console.log(`direct better-sqlite3: ${((performance.now() - t) / 1000).toFixed(1)} s`);
    printTable(pageSamples, directSamples);
  } finally {
    nodeSql.closeAll();
    await browser?.close();
    if (host && host.exitCode === null) {
      const exited = new Promise<void>((done) => host!.once('exit', () => done()));
      host.kill('SIGTERM');
      const killer = setTimeout(() => host!.kill('SIGKILL'), 5_000);
      await exited;
      clearTimeout(killer);
    }
    if (!process.env.BENCH_KEEP) rmSync(root, { recursive: true, force: true });
    else console.log(`kept ${root}`);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
