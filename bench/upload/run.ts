// Upload throughput: 2,000 queued sales drained by the page's upload pass in Chromium
// through the real test host against the back-end simulator, then, as the baseline, the
// same 2,000 posts sent one after another from Node to a fresh simulator. Prints both
// rates, their ratio, and the SQL statements the page spent per sale.
import type { ChildProcess } from 'node:child_process';
import { benchFolders, launchChromium, startHost, stopHost } from '../test-host';
import { existsSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleForPage } from '../../tools/page-bundle';
import { execute, setSqlBackend } from '../../page/local-db/db';
import { enqueuePendingTicket } from '../../page/local-db/sale-queue';
import { createNodeSql } from '../../page/local-db/testing/node-sql';
import { bareSale } from '../../page/model/testing/ticket-payloads';
import { startTestBackend, TEST_BRANCH, TEST_TERMINAL, TEST_TERMINAL_KEY } from '../../simulators/backend/testing';
import { assertEachSaleOnce, tallySales } from '../sales-tally';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/rel/src/velto-test-host');
const SALES = Number(process.env.BENCH_SALES ?? 2_000);
const MAX_PASSES = 50;

function bundleUploadPass(): Promise<string> {
  return bundleForPage(
    `import { configureClientForTests } from '../../page/backend/api-client';
     import { setCachedApiKey } from '../../page/session/pairing-store';
     import { syncPendingTickets } from '../../page/sync/upload-pass';
     import { countPendingTickets } from '../../page/local-db/sale-queue';
     globalThis.veltoBench = { configureClientForTests, setCachedApiKey, syncPendingTickets, countPendingTickets };`,
    join(REPO_ROOT, 'bench/upload'),
  );
}

interface BenchApi {
  configureClientForTests(c: { apiUrl: string }): void;
  setCachedApiKey(key: string | null): void;
  syncPendingTickets(branchId?: string): Promise<{ synced: number; failed: number }>;
  countPendingTickets(): Promise<number>;
}

const saleKeys = (): string[] => Array.from({ length: SALES }, (_, i) => `bench-${String(i).padStart(5, '0')}`);

async function queueSales(appDir: string): Promise<void> {
  const nodeSql = createNodeSql({ folder: appDir, poolSize: 1 });
  try {
    setSqlBackend(nodeSql.load);
    await execute('BEGIN');
    for (const clientUuid of saleKeys()) {
      await enqueuePendingTicket({
        clientUuid, cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null,
        exchangeRateUsdBs: 36.5, payload: bareSale(clientUuid),
      });
    }
    await execute('COMMIT');
  } finally {
    setSqlBackend();
    nodeSql.closeAll();
  }
}

/** The baseline: the same bodies and keys, one post after another, no database. */
async function nodeBaseline(): Promise<number> {
  const sim = await startTestBackend();
  try {
    const started = performance.now();
    for (const [i, clientUuid] of saleKeys().entries()) {
      const { localDetail: _local, ...body } = bareSale(clientUuid) as Record<string, unknown>;
      const response = await fetch(`${sim.apiUrl}/v1/sales/tickets`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY, 'Idempotency-Key': clientUuid },
        body: JSON.stringify(body),
      });
      await response.arrayBuffer();
      if (!response.ok) throw new Error(`baseline post ${i}: HTTP ${response.status}`);
    }
    return (performance.now() - started) / 1000;
  } finally {
    await sim.close();
  }
}

async function main(): Promise<void> {
  if (!existsSync(HOST_BINARY)) throw new Error(`no test host at ${HOST_BINARY} (set VELTO_TEST_HOST or build build/rel)`);
  const { root, home, configHome, appDir } = benchFolders('velto-bench-upload-');
  const sim = await startTestBackend();
  let host: ChildProcess | null = null;
  let browser: Awaited<ReturnType<typeof launchChromium>> | null = null;
  try {
    await queueSales(appDir);
    const started = await startHost(HOST_BINARY, REPO_ROOT, home, configHome, { VELTO_BACKEND_URL: sim.url });
    host = started.child;
    browser = await launchChromium();
    const page = await browser.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    let statements = 0;
    page.on('request', (request) => {
      if (request.url().endsWith('/ipc') && /"cmd":"sql\|(execute|select)"/.test(request.postData() ?? '')) statements += 1;
    });
    await page.goto(started.url);
    await page.waitForLoadState('networkidle');
    await page.evaluate(await bundleUploadPass());
    await page.evaluate(({ apiUrl, key }) => {
      const bench = (globalThis as unknown as { veltoBench: BenchApi }).veltoBench;
      bench.configureClientForTests({ apiUrl });
      bench.setCachedApiKey(key);
    }, { apiUrl: sim.apiUrl, key: TEST_TERMINAL_KEY });
    statements = 0;
    const t = performance.now();
    const outcome = await page.evaluate(async ({ maxPasses, branch }) => {
      const bench = (globalThis as unknown as { veltoBench: BenchApi }).veltoBench;
      let passes = 0;
      let synced = 0;
      while ((await bench.countPendingTickets()) > 0 && passes < maxPasses) {
        synced += (await bench.syncPendingTickets(branch)).synced;
        passes += 1;
      }
      return { passes, synced, left: await bench.countPendingTickets() };
    }, { maxPasses: MAX_PASSES, branch: TEST_BRANCH });
    const pageSeconds = (performance.now() - t) / 1000;
    if (outcome.left !== 0) throw new Error(`not drained: ${JSON.stringify(outcome)}`);
    assertEachSaleOnce(await tallySales(sim, saleKeys()), SALES);
    await browser.close();
    browser = null;

    const nodeSeconds = await nodeBaseline();
    const fmt = (s: number) => `${s.toFixed(1)} s, ${(SALES / s).toFixed(0)} sales/s`;
    console.log(`${SALES} queued sales`);
    console.log(`page through the host:  ${fmt(pageSeconds)} in ${outcome.passes} pass(es), ${(statements / SALES).toFixed(1)} SQL statements per sale`);
    console.log(`Node posts, one by one: ${fmt(nodeSeconds)}`);
    console.log(`ratio page / Node: ${(pageSeconds / nodeSeconds).toFixed(1)}x (goal: page under 60 s)`);
  } finally {
    await browser?.close();
    await stopHost(host);
    await sim.close();
    if (!process.env.BENCH_KEEP) rmSync(root, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
