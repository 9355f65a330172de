// The page's local data layer (page/local-db, bundled as it is) running in Chromium
// against the real host: pos.db opened over the bridge, rows written and read, and
// the file in the configuration folder holding them.
import Database from 'better-sqlite3';
import { join } from 'node:path';
import { bundleForPage } from '../tools/page-bundle';
import { expect, REPO_ROOT, test } from './fixtures/test-host';

/**
 * The layer's own modules as one script, handed to the page by the test only: it
 * never enters the page build. Its calls go through page/platform's `invoke`, which
 * in a browser without the window's bridge speaks the test host's /ipc.
 */
function bundleLocalDb(): Promise<string> {
  return bundleForPage(
    `import * as db from './db';
     import * as settings from './settings';
     globalThis.veltoLocalDb = { ...db, ...settings };`,
    join(REPO_ROOT, 'page/local-db'),
  );
}

type LocalDb = typeof import('../page/local-db/db') & typeof import('../page/local-db/settings');

test('the page opens pos.db through the host, writes and reads rows, and the file holds them', async ({
  page,
  testHost,
}) => {
  const script = await bundleLocalDb();
  await page.goto(testHost.url);
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  await page.evaluate(script);

  const seen = await page.evaluate(async () => {
    const db = (globalThis as unknown as { veltoLocalDb: LocalDb }).veltoLocalDb;
    const first = db.getDb();
    const shared = first === db.getDb();
    const handle = await first;
    // 1,000 marks of 3 values: four statements of at most 900 bound values.
    const rows = Array.from({ length: 1000 }, (_, i) => [`marca-${i}`, `valor-${i}`, '2025-03-07 14:30:00']);
    await db.insertRowsInChunks('INSERT INTO sync_marks (key, value, updated_at) VALUES', '(?,?,?)', rows);
    await db.setLocalSetting('iva', '16');
    await db.guardarMarca('marca-7', 'cambiada');
    const changed = await db.select<{ key: string; value: string }>(
      "UPDATE sync_marks SET value = value || ' (leída)' WHERE key = ? RETURNING key, value",
      ['marca-8'],
    );
    const removed = await db.execute('DELETE FROM sync_marks WHERE key = ?', ['marca-9']);
    const [count] = await db.select<{ n: number }>('SELECT COUNT(*) AS n FROM sync_marks');
    let refused = '';
    await db.execute('INSERT INTO sync_marks (key) VALUES (?)', ['sin-valor']).catch((e: Error) => {
      refused = `${e.name}: ${e.message}`;
    });
    return {
      path: handle.path,
      shared,
      changed,
      removed: removed.rowsAffected,
      count: count?.n,
      iva: await db.getLocalSettingNumber('iva'),
      mark: await db.leerMarca('marca-7'),
      refused,
    };
  });

  expect(seen).toEqual({
    path: 'sqlite:pos.db',
    shared: true,
    changed: [{ key: 'marca-8', value: 'valor-8 (leída)' }],
    removed: 1,
    count: 999,
    iva: 16,
    mark: 'cambiada',
    refused: expect.stringMatching(/^HostError: .*NOT NULL/),
  });

  const file = new Database(join(testHost.folders.appConfigDir, 'pos.db'), { readonly: true, fileMustExist: true });
  try {
    expect(file.pragma('journal_mode', { simple: true })).toBe('wal');
    expect(file.prepare('SELECT COUNT(*) AS n FROM sync_marks').get()).toEqual({ n: 999 });
    expect(file.prepare("SELECT value FROM sync_marks WHERE key IN ('marca-7', 'marca-8', 'marca-9') ORDER BY key").all()).toEqual([
      { value: 'cambiada' },
      { value: 'valor-8 (leída)' },
    ]);
    expect(file.prepare("SELECT value FROM app_settings WHERE key = 'iva'").get()).toEqual({ value: '16' });
  } finally {
    file.close();
  }
});
