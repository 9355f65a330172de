// The two reads a till close repeats every 3 s, `listOpenBatchGroups` and
// `listUnresolvedTerminalCharges`, over a pos.db (real migrations) holding 200,000
// charges of closed batches and 300 of open ones, through the page's own functions over
// better-sqlite3; against one indexed look-up of a charge by id in the same run. Prints
// p50/p95/p99 of each in milliseconds.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { listOpenBatchGroups, listUnresolvedTerminalCharges } from '../../page/local-db/card-journal';
import { select, setSqlBackend } from '../../page/local-db/db';
import { applyMigrations, readMigrations } from '../../page/local-db/testing/migration-runner';
import { createNodeSql, openConnection } from '../../page/local-db/testing/node-sql';
import { tail } from '../percentiles';

const CLOSED = Number(process.env.BENCH_CLOSED ?? 200_000);
const OPEN = Number(process.env.BENCH_OPEN ?? 300);
const PER_BATCH = 150;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 200);

function seed(file: string): void {
  const db = openConnection(file);
  try {
    applyMigrations(db, readMigrations());
    const charge = db.prepare(
      `INSERT INTO terminal_charges (id, provider, method_code, card_type, amount_bs, status, batch, reference, tx_type, created_at, updated_at)
       VALUES (?, 'sitef', ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const close = db.prepare(
      `INSERT INTO terminal_batches (id, kind, provider, acquirer, method_code, ok, outcome, batch, total_bs, synced_at)
       VALUES (?, 'close', 'sitef', 'platco', 'TDD', 1, 'approved', ?, 0, datetime('now'))`,
    );
    const day0 = Date.UTC(2024, 0, 1);
    db.transaction(() => {
      const closedBatches = Math.ceil(CLOSED / PER_BATCH);
      for (let i = 0; i < CLOSED + OPEN; i++) {
        const open = i >= CLOSED;
        // Open charges: two batches of the last days, a few still unresolved.
        const batch = open ? String(closedBatches + 1 + (i % 2)) : String(1 + Math.floor(i / PER_BATCH));
        const status = open && i % 50 === 0 ? 'in_flight' : open && i % 37 === 0 ? 'approved' : i % 97 === 0 ? 'voided' : 'settled';
        const credit = i % 3 === 0;
        const at = new Date(day0 + i * 60_000).toISOString().replace('T', ' ').slice(0, 19);
        charge.run(`c-${i}`, credit ? 'TDC' : 'TDD', credit ? 'credito' : 'debito', 10 + (i % 1000) / 100, status,
          status === 'in_flight' ? null : batch, String(100000 + i), credit ? 'COMPRA CREDITO' : 'COMPRA DEBITO', at, at);
      }
      for (let b = 1; b <= closedBatches; b++) close.run(`b-${b}`, String(b));
    })();
    db.pragma('optimize');
  } finally {
    db.close();
  }
}

async function measure(name: string, run: () => Promise<unknown>): Promise<void> {
  for (let i = 0; i < 5; i++) await run();
  const times: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    const started = performance.now();
    await run();
    times.push(performance.now() - started);
  }
  const { p50, p95, p99 } = tail(times);
  console.log(`${name.padEnd(34)} p50 ${p50.toFixed(2).padStart(7)} ms  p95 ${p95.toFixed(2).padStart(7)} ms  p99 ${p99.toFixed(2).padStart(7)} ms`);
}

async function main(): Promise<void> {
  const folder = mkdtempSync(join(tmpdir(), 'velto-bench-lotes-'));
  const nodeSql = createNodeSql({ folder, poolSize: 1 });
  try {
    const started = performance.now();
    seed(join(folder, 'pos.db'));
    console.log(`${CLOSED} charges of closed batches, ${OPEN} open; seeded in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    setSqlBackend(nodeSql.load);
    const groups = await listOpenBatchGroups();
    const unresolved = await listUnresolvedTerminalCharges();
    console.log(`open groups: ${groups.map((g) => `${g.batch} (${g.count})`).join(', ')}; unresolved: ${unresolved.length}`);
    let n = 0;
    await measure('one charge by id (baseline)', () => select('SELECT * FROM terminal_charges WHERE id = ?', [`c-${(n += 7919) % CLOSED}`]));
    await measure('listOpenBatchGroups', listOpenBatchGroups);
    await measure('listUnresolvedTerminalCharges', listUnresolvedTerminalCharges);
  } finally {
    setSqlBackend();
    nodeSql.closeAll();
    if (!process.env.BENCH_KEEP) rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
