// The local pre-Z over a month of cached tickets: `localPreZ` against a plain
// `SELECT payload_json` of the same rows, both in the same run, in Chromium through the
// real test host's SQL service (the bridge) and in Node over better-sqlite3. Prints
// p50/p95 of each, their ratio, and the load average.
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { select, setSqlBackend } from '../../page/local-db/db';
import { recordarUltimoZDelServidor } from '../../page/local-db/fiscal-journal';
import { createNodeSql } from '../../page/local-db/testing/node-sql';
import { upsertLocalSaleTicket } from '../../page/local-db/ticket-cache';
import { localPreZ } from '../../page/fiscal/pre-z-source';
import { setStoreBackend } from '../../page/platform/store';
import { memoryStores } from '../../page/platform/testing/memory-store';
import { PAIRING_FILE, resetPairingStoreForTests } from '../../page/session/pairing-store';
import { bundleForPage } from '../../tools/page-bundle';
import { tail } from '../percentiles';
import { timeBoth, type Timings } from './timing';
import { benchFolders, launchChromium, startHost, stopHost } from '../test-host';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/test/src/velto-test-host');
const TICKETS = Number(process.env.BENCH_TICKETS ?? 30_000);
const AFTER_Z = Number(process.env.BENCH_AFTER_Z ?? 800);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 15);
const DAYS = 30;
const SERIAL = 'ZPA2000343';
const PAIRING = { apiKey: 'clave-de-banco', terminalId: 't-1', branchId: 'b-1', terminalCode: 'CAJA-1', pairedAt: '2026-01-05T13:00:00.000Z' };
const BASELINE_SQL = "SELECT payload_json FROM local_sale_tickets WHERE status = 'finalized'";
const GOAL_RATIO = 3;
const GOAL_MS = 1000;

/** A cached ticket as the back end sends it: three lines, two payments, its invoice. */
function ticketPayload(i: number, at: string) {
  const taxable = 40 + (i % 97) * 1.13;
  const vat = Math.round(taxable * 16) / 100;
  const total = Math.round((taxable + vat + 12.5) * 100) / 100;
  const line = (n: number) => ({
    productId: `p-${(i * 7 + n) % 5000}`, description: `PRODUCTO DE FARMACIA ${n} TABLETAS 500 MG X 20`, quantity: 1 + (n % 3),
    unitPriceUsd: 1.25 + n, discountPct: 0, vatRate: n === 2 ? 0 : 0.16, lotId: `lot-${i}-${n}`, lotNumber: `L${2026000 + n}`,
  });
  return {
    id: `v-${i}`, clientUuid: `v-${i}`, type: 'sale', status: 'finalized', ticketNumber: `V-CAJA-1-${String(i).padStart(8, '0')}`,
    terminalId: 't-1', branchId: 'b-1', cashSessionId: `s-${Math.floor(i / 300)}`, createdAt: at, clientCreatedAt: at,
    exchangeRateUsdBs: 40.25, subtotalExemptBs: 12.5, subtotalTaxableBs: taxable, vatAmountBs: vat, totalBs: total,
    taxableBaseByRateBs: { '0.16': taxable }, igtfAmountUsd: 0, totalUsd: Math.round((total / 40.25) * 100) / 100,
    fiscalDocumentNumber: String(1000 + i).padStart(8, '0'), fiscalMachineSerial: SERIAL, fiscalDocumentDate: at,
    items: [line(0), line(1), line(2)],
    payments: [
      { paymentMethod: 'EFECTIVO_BS', amountBs: Math.round(total * 50) / 100, amountUsd: 0 },
      { paymentMethod: 'TDD', amountBs: Math.round(total * 50) / 100, amountUsd: 0, posTerminalCode: 'PT-01', cardType: 'debito' },
    ],
  };
}

/** TICKETS over DAYS days ending now, the last AFTER_Z after the last Z; returns that Z's time. */
async function seed(): Promise<string> {
  const now = Date.now();
  const span = DAYS * 86_400_000;
  const zAt = new Date(now - 3_600_000 * 10).toISOString();
  for (let i = 0; i < TICKETS; i++) {
    const beforeZ = i < TICKETS - AFTER_Z;
    const ms = beforeZ
      ? now - span + Math.floor((i / (TICKETS - AFTER_Z)) * (span - 3_600_000 * 11))
      : Date.parse(zAt) + 1000 + (i - (TICKETS - AFTER_Z)) * 30_000;
    const at = new Date(ms).toISOString();
    const payload = ticketPayload(i, at);
    await upsertLocalSaleTicket({
      id: payload.id, ticketNumber: payload.ticketNumber, provisionalNumber: null, terminalId: 't-1', branchId: 'b-1',
      cashSessionId: payload.cashSessionId, customerId: null, status: 'finalized', type: 'sale', totalUsd: payload.totalUsd,
      exchangeRateUsdBs: 40.25, createdAt: at.replace('T', ' ').slice(0, 19), payload,
    });
  }
  await recordarUltimoZDelServidor(SERIAL, { zNumber: 41, closedAt: zAt, lastInvoiceNumber: String(1000 + TICKETS - AFTER_Z - 1) });
  return zAt;
}

function bundle(): Promise<string> {
  return bundleForPage(
    `import { localPreZ } from '../../page/fiscal/pre-z-source';
     import { select } from '../../page/local-db/db';
     import { timeBoth } from './timing';
     globalThis.veltoBench = { run: (serial, rounds, sql) => timeBoth({ localPreZ, select }, serial, rounds, sql) };`,
    join(REPO_ROOT, 'bench/prez'),
  );
}

function report(where: string, run: Timings): boolean {
  const p = tail(run.preZ);
  const b = tail(run.baseline);
  const ratio = p.p50 / b.p50;
  const met = ratio <= GOAL_RATIO && p.p95 < GOAL_MS;
  console.log(`${where.padEnd(26)} localPreZ p50 ${p.p50.toFixed(0).padStart(5)} ms  p95 ${p.p95.toFixed(0).padStart(5)} ms   `
    + `SELECT payload_json p50 ${b.p50.toFixed(0).padStart(5)} ms  p95 ${b.p95.toFixed(0).padStart(5)} ms   ratio ${ratio.toFixed(2)}   `
    + `invoices ${run.invoices}   goal ${met ? 'met' : 'NOT met'}`);
  return met;
}

async function inTestHost(page: Page): Promise<Timings> {
  await page.evaluate(await bundle());
  return page.evaluate(({ serial, rounds, sql }) =>
    (globalThis as unknown as { veltoBench: { run: (s: string, r: number, q: string) => Promise<Timings> } })
      .veltoBench.run(serial, rounds, sql), { serial: SERIAL, rounds: ROUNDS, sql: BASELINE_SQL });
}

async function main(): Promise<void> {
  const where = (process.env.BENCH_WHERE ?? 'host,node').split(',');
  if (where.includes('host') && !existsSync(HOST_BINARY)) throw new Error(`no test host at ${HOST_BINARY} (set VELTO_TEST_HOST)`);
  const { root, home, configHome, appDir } = benchFolders('velto-bench-prez-');
  const nodeSql = createNodeSql({ folder: appDir, poolSize: 1 });
  try {
    let t = performance.now();
    setSqlBackend(nodeSql.load);
    setStoreBackend(memoryStores({ [PAIRING_FILE]: PAIRING }).load);
    resetPairingStoreForTests();
    const zAt = await seed();
    console.log(`data set: ${TICKETS} cached tickets over ${DAYS} days, ${AFTER_Z} after the last Z (${zAt}), in ${((performance.now() - t) / 1000).toFixed(1)} s`);
    console.log(`load average before: ${loadavg().map((x) => x.toFixed(1)).join(' / ')}`);
    let allMet = true;
    if (where.includes('node')) {
      allMet = report('Node, better-sqlite3', await timeBoth({ localPreZ, select }, SERIAL, ROUNDS, BASELINE_SQL)) && allMet;
    }
    nodeSql.closeAll();
    if (where.includes('host')) {
      writeFileSync(join(appDir, PAIRING_FILE), JSON.stringify(PAIRING));
      const started = await startHost(HOST_BINARY, REPO_ROOT, home, configHome);
      const browser = await launchChromium();
      try {
        const page = await browser.newPage();
        page.on('pageerror', (error) => console.error('page error:', error.message));
        await page.goto(started.url);
        await page.waitForLoadState('networkidle');
        allMet = report('Chromium, test host bridge', await inTestHost(page)) && allMet;
      } finally {
        await browser.close();
        await stopHost(started.child);
      }
    }
    console.log(`load average after: ${loadavg().map((x) => x.toFixed(1)).join(' / ')}`);
    console.log(`goal: localPreZ within ${GOAL_RATIO} times the plain read and under ${GOAL_MS} ms (p95) — ${allMet ? 'met' : 'NOT met'}`);
  } finally {
    setSqlBackend();
    nodeSql.closeAll();
    if (!process.env.BENCH_KEEP) rmSync(root, { recursive: true, force: true });
    else console.log(`kept ${root}`);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
