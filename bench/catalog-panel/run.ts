// The catalogue panel at chain scale: the real `CatalogPanel` in Chromium through the test
// host over the 100,000 products and 5,000 promotions of bench/catalogue, timed from the
// debounced search text to the frame with its cards and to the frame with its promotion
// badges, for 3-, 5- and 8-character searches; beside it, in the same run, the floors
// `searchLocalProducts` alone and `findApplicablePromotions` for the shown products.
import type { ChildProcess } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createNodeSql } from '../../page/local-db/testing/node-sql';
import { bundleForPage } from '../../tools/page-bundle';
import { BRANCH, generate, makeInputs, PRODUCTS, PROMOTIONS } from '../catalogue/dataset';
import { tail } from '../percentiles';
import { benchFolders, launchChromium, startHost, stopHost } from '../test-host';
import type { FloorSample, PanelSample } from './probe';

const REPO_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const HOST_BINARY = process.env.VELTO_TEST_HOST || join(REPO_ROOT, 'build/test/src/velto-test-host');
const SAMPLES = Number(process.env.BENCH_SAMPLES ?? 40);
const WARMUP = Number(process.env.BENCH_WARMUP ?? 3);
const LENGTHS = ['3', '5', '8'] as const;

interface Probe {
  mount: (branch: string) => void;
  floor: (text: string, branch: string) => Promise<FloorSample>;
  panel: (text: string, expected: { shown: number; badges: number }) => Promise<PanelSample>;
  rest: () => Promise<void>;
}

const load = () => loadavg().map((n) => n.toFixed(2)).join(' ');

async function main(): Promise<void> {
  if (!existsSync(HOST_BINARY)) throw new Error(`no test host at ${HOST_BINARY} (set VELTO_TEST_HOST or build build/test)`);
  const { root, home, configHome, appDir } = benchFolders('velto-bench-catalog-panel-');
  let host: ChildProcess | null = null;
  let browser: Awaited<ReturnType<typeof launchChromium>> | null = null;
  try {
    const nodeSql = createNodeSql({ folder: appDir, poolSize: 1 });
    await nodeSql.load('sqlite:pos.db');
    nodeSql.closeAll();
    generate(join(appDir, 'pos.db'));
    console.log(`data set: ${PRODUCTS} products, ${PROMOTIONS} promotions; load average ${load()}`);
    const inputs = makeInputs(SAMPLES + WARMUP);
    const bundle = await bundleForPage("import './probe';", join(REPO_ROOT, 'bench/catalog-panel'), { production: true });

    const started = await startHost(HOST_BINARY, REPO_ROOT, home, configHome);
    host = started.child;
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.goto(started.url);
    await page.waitForLoadState('networkidle');
    await page.evaluate(bundle);
    await page.evaluate((branch) => (globalThis as unknown as { veltoPanelBench: Probe }).veltoPanelBench.mount(branch), BRANCH);

    const samples: Record<string, { cards: number[]; badges: number[]; search: number[]; promotions: number[]; parallel: number[]; shown: number[] }> = {};
    for (const n of LENGTHS) samples[n] = { cards: [], badges: [], search: [], promotions: [], parallel: [], shown: [] };
    // Interleaved by length, so the machine's load falls on all alike; each text's floor first,
    // which also says how many cards and badges the panel must show for it.
    for (let i = 0; i < SAMPLES + WARMUP; i++) {
      for (const n of LENGTHS) {
        const text = inputs.searches[n][i]!;
        const result = await page.evaluate(async ({ text, branch }) => {
          const bench = (globalThis as unknown as { veltoPanelBench: Probe }).veltoPanelBench;
          await bench.rest();
          const floor = await bench.floor(text, branch);
          await bench.rest();
          const panel = await bench.panel(text, floor);
          return { floor, panel };
        }, { text, branch: BRANCH });
        if (i < WARMUP) continue;
        const s = samples[n]!;
        s.cards.push(result.panel.cardsMs);
        s.badges.push(result.panel.badgesMs);
        s.search.push(result.floor.searchMs);
        s.promotions.push(result.floor.promotionsMs);
        s.parallel.push(result.floor.parallelMs);
        s.shown.push(result.floor.shown);
      }
    }

    const fmt = (x: number) => x.toFixed(1).padStart(8);
    console.log(`\n${SAMPLES} samples per length after ${WARMUP} warm-up rounds; milliseconds; load average ${load()}`);
    console.log(`${'search'.padEnd(14)} | ${'cards p50'.padStart(9)} ${'cards p95'.padStart(9)} | ${'badges p50'.padStart(10)} ${'badges p95'.padStart(10)} | ${'search p50'.padStart(10)} ${'search p95'.padStart(10)} | ${'promos p50'.padStart(10)} ${'promos p95'.padStart(10)} | ${'all-at-once p50'.padStart(15)} ${'p95'.padStart(8)} | shown`);
    for (const n of LENGTHS) {
      const s = samples[n]!;
      const [c, b, q, p, a] = [tail(s.cards), tail(s.badges), tail(s.search), tail(s.promotions), tail(s.parallel)];
      const shown = s.shown.reduce((a, x) => a + x, 0) / Math.max(1, s.shown.length);
      console.log(`${`${n} characters`.padEnd(14)} | ${fmt(c.p50)}  ${fmt(c.p95)} | ${fmt(b.p50).padStart(10)} ${fmt(b.p95).padStart(10)} | ${fmt(q.p50).padStart(10)} ${fmt(q.p95).padStart(10)} | ${fmt(p.p50).padStart(10)} ${fmt(p.p95).padStart(10)} | ${fmt(a.p50).padStart(15)} ${fmt(a.p95)} | ${shown.toFixed(1)}`);
    }
    console.log('goals: cards ≤ 100 ms at p95, badges ≤ 300 ms at p95');
  } finally {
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
