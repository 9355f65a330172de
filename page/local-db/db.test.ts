// The shared handle and the bulk insert over real SQLite with the real migrations.
import { renameSync, mkdirSync, rmdirSync } from 'node:fs';
import { describe, expect, test, vi } from 'vitest';
import type { Database } from '../platform/sql';
import { execute, getDb, insertRowsInChunks, LOCAL_DB_URL, select, setSqlBackend } from './db';
import { useLocalDb } from './testing/use-local-db';

const currentDb = useLocalDb();

/** The real database, with every execute written down (statement and how many values). */
function recorded(db: Database, log: { query: string; values: number }[], failPragmas = false): Database {
  return {
    ...db,
    execute: (query, values = []) => {
      log.push({ query, values: values.length });
      if (failPragmas && query.startsWith('PRAGMA')) return Promise.reject(new Error('database is locked'));
      return db.execute(query, values);
    },
  };
}

describe('getDb', () => {
  test('calls made before the first load ends share one load, then the pragmas run once', async () => {
    const service = currentDb().service();
    const loads: string[] = [];
    const log: { query: string; values: number }[] = [];
    setSqlBackend(async (url) => {
      loads.push(url);
      return recorded(await service.load(url), log);
    });
    const first = getDb();
    const second = getDb();
    expect(second).toBe(first);
    await Promise.all([first, second, select('SELECT 1 AS one')]);
    await getDb();
    expect(loads).toEqual([LOCAL_DB_URL]);
    expect(log.map((l) => l.query)).toEqual(['PRAGMA journal_mode=WAL', 'PRAGMA busy_timeout=5000']);
  });

  test('a refused pragma does not fail the load', async () => {
    const service = currentDb().service();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    setSqlBackend(async (url) => recorded(await service.load(url), [], true));
    expect(await select<{ one: number }>('SELECT 1 AS one')).toEqual([{ one: 1 }]);
  });

  test('a failed load is forgotten: the next call loads again and succeeds', async () => {
    const db = currentDb();
    const service = db.service();
    let loads = 0;
    setSqlBackend((url) => {
      loads++;
      return service.load(url);
    });
    // A folder where the file should be: the engine cannot open it.
    renameSync(db.file, `${db.file}.aparte`);
    mkdirSync(db.file);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(getDb()).rejects.toThrow(/unable to open|directory/i);
    await expect(select('SELECT 1')).rejects.toThrow();

    rmdirSync(db.file);
    renameSync(`${db.file}.aparte`, db.file);
    await execute("INSERT INTO sync_marks (key, value) VALUES ('k', 'v')");
    expect(await select('SELECT key, value FROM sync_marks')).toEqual([{ key: 'k', value: 'v' }]);
    expect(loads).toBe(3);
  });
});

describe('select and execute', () => {
  test('answer rows by column and the effect of a write; RETURNING goes through select', async () => {
    const written = await execute("INSERT INTO sync_marks (key, value) VALUES (?, ?), (?, ?)", ['a', '1', 'b', '2']);
    expect(written.rowsAffected).toBe(2);
    const returned = await select<{ key: string; value: string }>(
      "UPDATE sync_marks SET value = value || '!' WHERE key = ? RETURNING key, value",
      ['b'],
    );
    expect(returned).toEqual([{ key: 'b', value: '2!' }]);
    expect(await select('SELECT key, value, NULL AS missing, 2.5 AS half FROM sync_marks ORDER BY key')).toEqual([
      { key: 'a', value: '1', missing: null, half: 2.5 },
      { key: 'b', value: '2!', missing: null, half: 2.5 },
    ]);
  });

  test('an engine error reaches the caller with its message', async () =>
    expect(execute('INSERT INTO sync_marks (key) VALUES (?)', ['k'])).rejects.toThrow(/NOT NULL/));
});

describe('insertRowsInChunks', () => {
  const prefix = 'INSERT INTO sync_marks (key, value, updated_at) VALUES';
  const rowsOf = (n: number, from = 0) =>
    Array.from({ length: n }, (_, i) => [`k${from + i}`, `v${from + i}`, '2025-03-07 14:30:00']);

  function recordWrites() {
    const service = currentDb().service();
    const log: { query: string; values: number }[] = [];
    setSqlBackend(async (url) => recorded(await service.load(url), log));
    return () => log.filter((l) => l.query.startsWith('INSERT')).map((l) => l.values / 3);
  }

  test('1,000 rows of 3 values go in 4 statements of 300, 300, 300 and 100 rows', async () => {
    const rowsPerStatement = recordWrites();
    await insertRowsInChunks(prefix, '(?,?,?)', rowsOf(1000));
    expect(rowsPerStatement()).toEqual([300, 300, 300, 100]);
    expect(await select('SELECT COUNT(*) AS n FROM sync_marks')).toEqual([{ n: 1000 }]);
  });

  test('a failing slice stops the rest; the slices before it stay written', async () => {
    const rowsPerStatement = recordWrites();
    const rows = rowsOf(700);
    rows[450] = ['k3', 'repetida', '2025-03-07 14:30:00']; // the second slice breaks the primary key
    await expect(insertRowsInChunks(prefix, '(?,?,?)', rows)).rejects.toThrow(/UNIQUE/);
    expect(rowsPerStatement()).toEqual([300, 300]);
    expect(await select('SELECT COUNT(*) AS n FROM sync_marks')).toEqual([{ n: 300 }]);
  });

  test('no rows run nothing; rows of unequal length are refused before anything is written', async () => {
    const rowsPerStatement = recordWrites();
    await insertRowsInChunks(prefix, '(?,?,?)', []);
    const uneven = [...rowsOf(400), ['solo', 'dos']];
    await expect(insertRowsInChunks(prefix, '(?,?,?)', uneven)).rejects.toThrow(/Fila 401/);
    expect(rowsPerStatement()).toEqual([]);
  });

  test('a suffix follows the tuples (an upsert)', async () => {
    await insertRowsInChunks(prefix, '(?,?,?)', rowsOf(2));
    await insertRowsInChunks(prefix, '(?,?,?)', [['k1', 'nuevo', '2025-03-08 00:00:00']],
      'ON CONFLICT(key) DO UPDATE SET value = excluded.value');
    expect(await select('SELECT key, value FROM sync_marks ORDER BY key')).toEqual([
      { key: 'k0', value: 'v0' },
      { key: 'k1', value: 'nuevo' },
    ]);
  });
});
