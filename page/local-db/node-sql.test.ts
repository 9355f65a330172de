// The Node stand-in for the host's `sql` service: every connection enforces foreign keys,
// and the page's own platform wrapper runs over it unchanged.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { HostError } from '../platform/invoke';
import { load } from '../platform/sql';
import { LEDGER_TABLE, stopIncomplete } from './testing/migration-runner';
import { POS_DB, useTempDbs } from './testing/temp-db';

const tempDb = useTempDbs();

describe('connections', () => {
  test('foreign keys and the lock wait hold on every connection, none of which ran the migrations', async () => {
    const db = tempDb();
    // Version 1's PRAGMA ran inside its transaction, where SQLite ignores it. better-sqlite3
    // is built with foreign keys on by default; the system library is not, so the host's own
    // service test is the one that catches a connection opened without the pragma.
    const handle = await db.service({ poolSize: 3 }).load(POS_DB);
    const orphanBarcode = "INSERT INTO product_barcodes (id, product_id, barcode) VALUES ('b', 'ninguno', '1')";

    for (let turn = 0; turn < 3; turn++) {
      expect(await handle.select('PRAGMA foreign_keys')).toEqual([{ foreign_keys: 1 }]);
      expect(await handle.select('PRAGMA busy_timeout')).toEqual([{ timeout: 5000 }]);
      await expect(handle.execute(orphanBarcode)).rejects.toThrow(new HostError('FOREIGN KEY constraint failed'));
    }
    const later = await db.service().load(POS_DB);
    await expect(later.execute(orphanBarcode)).rejects.toThrow(new HostError('FOREIGN KEY constraint failed'));
  });

  test.each(['sqlite:../pos.db', 'sqlite:/tmp/pos.db', 'pos.db'])('a database name that leaves the folder is refused: %s', async (name) => {
    await expect(tempDb().service().load(name)).rejects.toThrow(new HostError(`Base de datos no válida: ${name}`));
  });
});

describe('the page wrapper over this service', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function plugIn(invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>) {
    vi.stubGlobal('window', { __VELTO_IPC__: { invoke, listen: () => () => {} } });
  }

  test('select, execute, RETURNING and booleans behave as the host answers them', async () => {
    plugIn(tempDb({ migratedTo: 74 }).service().invoke);
    const db = await load(POS_DB);
    expect(db.path).toBe(POS_DB);

    expect(await db.execute("INSERT INTO terminal_local_counter (terminal_id) VALUES (?)", ['caja-1']))
      .toEqual({ rowsAffected: 1, lastInsertId: 1 });
    const next = "UPDATE terminal_local_counter SET last_number = last_number + 1 WHERE terminal_id = ? RETURNING last_number";
    expect(await db.select(next, ['caja-1'])).toEqual([{ last_number: 1 }]);
    expect(await db.select(next, ['caja-1'])).toEqual([{ last_number: 2 }]);

    await db.execute('INSERT INTO clinical_conditions (id, type, name, is_seed) VALUES (?, ?, ?, ?)', ['c-1', 'allergy', 'Penicilina', true]);
    expect(await db.select('SELECT is_seed, is_active FROM clinical_conditions')).toEqual([{ is_seed: 1, is_active: 1 }]);

    await expect(db.execute("INSERT INTO clinical_conditions (id, type) VALUES ('c-2', 'allergy')"))
      .rejects.toThrow(new HostError('NOT NULL constraint failed: clinical_conditions.name'));
  });

  test('lastInsertId is the row this statement inserted, or null as the host answers', async () => {
    plugIn(tempDb({ migratedTo: 74 }).service({ poolSize: 1 }).invoke);
    const db = await load(POS_DB);
    const insert = 'INSERT OR IGNORE INTO terminal_local_counter (terminal_id) VALUES (?)';
    expect(await db.execute(insert, ['caja-1'])).toEqual({ rowsAffected: 1, lastInsertId: 1 });
    expect(await db.execute(insert, ['caja-1'])).toEqual({ rowsAffected: 0, lastInsertId: null });
    expect(await db.execute('UPDATE terminal_local_counter SET last_number = 5')).toEqual({ rowsAffected: 1, lastInsertId: null });
    expect(await db.execute('PRAGMA busy_timeout=5000')).toEqual({ rowsAffected: 0, lastInsertId: null });
    expect(await db.execute(insert, ['caja-2'])).toEqual({ rowsAffected: 1, lastInsertId: 2 });
  });

  test('a batch runs on one connection in one transaction: an answer per statement, or none written', async () => {
    plugIn(tempDb({ migratedTo: 74 }).service({ poolSize: 2 }).invoke);
    const db = await load(POS_DB);
    const insert = 'INSERT INTO terminal_local_counter (terminal_id) VALUES (?)';
    expect(await db.batch([
      { query: insert, values: ['caja-1'] },
      { query: 'UPDATE terminal_local_counter SET last_number = 7 WHERE terminal_id = ?', values: ['caja-1'] },
    ])).toEqual([{ rowsAffected: 1, lastInsertId: 1 }, { rowsAffected: 1, lastInsertId: null }]);

    await expect(db.batch([
      { query: insert, values: ['caja-2'] },
      { query: "INSERT INTO clinical_conditions (id, type) VALUES ('c-2', 'allergy')", values: [] },
    ])).rejects.toThrow(new HostError('Sentencia 2 de 2 del lote: NOT NULL constraint failed: clinical_conditions.name'));
    expect(await db.select('SELECT terminal_id, last_number FROM terminal_local_counter'))
      .toEqual([{ terminal_id: 'caja-1', last_number: 7 }]);
  });

  test('a stopped load reaches the page as the host error with its Spanish text', async () => {
    const db = tempDb({ migratedTo: 74 });
    db.connect().prepare(`UPDATE ${LEDGER_TABLE} SET success = 0 WHERE version = 12`).run();
    plugIn(db.service().invoke);

    await expect(load(POS_DB)).rejects.toThrow(new HostError(stopIncomplete(12)));
  });
});
