// The fiscal step's cost: invoices printed through `emitWithMethod` ("hka_fiscal", with
// the emission journal) in Chromium through the real test host, the companion program's
// stand-in and the simulated fiscal printer, each followed in the same run by `hka_emit`
// of the same command list alone. Prints p50 and p95 of both and of their difference,
// and the bridge calls one emission makes. The journal runs in the page as built (the
// emission harness's hook: the method registry needs the page's bundler); `hka_emit`
// alone comes from a bundle handed to the page.
import { existsSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { SimulatedFiscalPrinter } from '../../e2e/fixtures/fiscal-printer-sim';
import { startTestBackend } from '../../simulators/backend/testing';
import { bundleForPage } from '../../tools/page-bundle';
import { withBundleInTestHost } from '../test-host';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/rel/src/velto-test-host');
const SIMULATORS = join(resolve(HOST_BINARY, '../..'), 'simulators/bin');
const INVOICES = Number(process.env.BENCH_INVOICES ?? 500);
const GOAL_P95_MS = 300;
const SERIAL = 'ZPA2000343'; // the simulated printer's own

function bundleEmission(): Promise<string> {
  return bundleForPage(
    `import { hkaEmit } from '../../page/platform/fiscal';
     globalThis.veltoBench = { hkaEmit };`,
    join(REPO_ROOT, 'bench/emission'),
  );
}

interface BenchApi {
  hkaEmit: typeof import('../../page/platform/fiscal').hkaEmit;
}

/** The emission harness, whose hook prints a sale of its fixed cart through the journal; the bundle again. */
async function openHarness(page: Page, bundle: string): Promise<void> {
  const url = new URL(page.url());
  url.pathname = '/__prueba/emitir';
  await page.goto(url.toString());
  await page.getByRole('button', { name: 'Emitir factura' }).waitFor();
  await page.evaluate(bundle);
}

/** One invoice through the journal: its time, and the number it got (null when it failed). */
async function emitThroughJournal(page: Page, clientUuid: string): Promise<{ ms: number; number: string | null; failure?: string }> {
  return page.evaluate(async (uuid) => {
    const harness = window.veltoEmissionHarness;
    if (!harness) throw new Error('the emission harness is not open');
    const started = performance.now();
    const outcome = await harness.emit(uuid);
    const ms = performance.now() - started;
    return { ms, number: outcome.primaryDocumentNumber, failure: outcome.failures[0]?.message };
  }, clientUuid);
}

async function emitAlone(page: Page, port: string, commands: string[]): Promise<number> {
  return page.evaluate(async ({ port: p, commands: list }) => {
    const bench = (globalThis as unknown as { veltoBench: BenchApi }).veltoBench;
    const started = performance.now();
    const answer = await bench.hkaEmit(p, list);
    const ms = performance.now() - started;
    if (!answer.success) throw new Error(`hka_emit: ${answer.message}`);
    return ms;
  }, { port, commands });
}

const percentile = (sorted: number[], p: number) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? NaN;

function summary(label: string, values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  return `${label.padEnd(34)} p50 ${percentile(sorted, 50).toFixed(1).padStart(7)} ms   p95 ${percentile(sorted, 95).toFixed(1).padStart(7)} ms`;
}

async function main(): Promise<void> {
  if (!existsSync(HOST_BINARY)) throw new Error(`no test host at ${HOST_BINARY} (set VELTO_TEST_HOST or build build/rel)`);
  const sim = await startTestBackend();
  const printer = await SimulatedFiscalPrinter.start(SIMULATORS);
  try {
    const bundle = await bundleEmission();
    await withBundleInTestHost(
      HOST_BINARY,
      REPO_ROOT,
      'velto-bench-emission-',
      bundle,
      async (page) => {
        await openHarness(page, bundle);
        // The command list of the fixed sale, as the printer took it for a first invoice
        // (which also verifies the printer once, as the first sale of a page's life does).
        const fresh = await printer.state();
        const first = await emitThroughJournal(page, 'bench-0000');
        if (first.number === null) throw new Error(`the first invoice failed: ${first.failure}`);
        const took = await printer.state();
        const commands = took.commands_received.slice(-(took.commands_accepted - fresh.commands_accepted));

        // Every bridge call of the loop; the bare runs' own hka_emit is taken off at the end.
        const calls = new Map<string, { count: number; ms: number }>();
        page.on('requestfinished', (request) => {
          if (!request.url().endsWith('/ipc')) return;
          const cmd = (JSON.parse(request.postData() ?? '{}') as { cmd?: string }).cmd ?? '?';
          const seen = calls.get(cmd) ?? { count: 0, ms: 0 };
          calls.set(cmd, { count: seen.count + 1, ms: seen.ms + Math.max(0, request.timing().responseEnd) });
        });

        const journal: number[] = [];
        const alone: number[] = [];
        const difference: number[] = [];
        for (let i = 1; i <= INVOICES; i++) {
          const run = await emitThroughJournal(page, `bench-${String(i).padStart(4, '0')}`);
          if (run.number === null) throw new Error(`invoice ${i} failed: ${run.failure}`);
          const bare = await emitAlone(page, printer.port, commands);
          journal.push(run.ms);
          alone.push(bare);
          difference.push(run.ms - bare);
        }
        const end = await printer.state();
        if (end.last_invoice !== took.last_invoice + 2 * INVOICES) {
          throw new Error(`the printer counted ${end.last_invoice - took.last_invoice} invoices, not ${2 * INVOICES}`);
        }

        console.log(`${INVOICES} invoices of ${commands.length} commands, each through emitWithMethod and then hka_emit alone`);
        console.log(summary('emitWithMethod("hka_fiscal")', journal));
        console.log(summary('hka_emit alone', alone));
        console.log(summary('difference', difference));
        const p95 = percentile([...difference].sort((a, b) => a - b), 95);
        console.log(`goal: p95 of the difference ≤ ${GOAL_P95_MS} ms — ${p95 <= GOAL_P95_MS ? 'met' : 'NOT met'}`);
        const bare = calls.get('hka_emit');
        if (bare) calls.set('hka_emit', { count: bare.count - INVOICES, ms: bare.ms - alone.reduce((a, b) => a + b, 0) });
        console.log('bridge calls per emitWithMethod (count, mean time of each):');
        for (const [cmd, { count, ms }] of [...calls.entries()].sort(([a], [b]) => a.localeCompare(b))) {
          if (count > 0) console.log(`  ${cmd.padEnd(14)} ${(count / INVOICES).toFixed(1).padStart(5)}  ${(ms / count).toFixed(1).padStart(7)} ms`);
        }
      },
      {
        env: { VELTO_BACKEND_URL: sim.url, ...printer.hostEnv },
        prepare: ({ appDir }) => {
          // The till's port, and the serial it is bound to (the back end is not asked: the till is not paired).
          const settings = { enabled: true, port: printer.port, igtfEnabled: false, pairedFiscalSerial: SERIAL };
          writeFileSync(join(appDir, '.fiscal.dat'), JSON.stringify(settings));
        },
      },
    );
  } finally {
    await printer.stop();
    await sim.close();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
