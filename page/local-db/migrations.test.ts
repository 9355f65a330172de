// Upgrades and the ledger's stops: old databases reach 83 without losing queued drawer
// movements, nothing ever records 52 or 53, and a changed, unknown, incomplete or failing
// version stops the load with the database left as it was.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import { HostError } from '../platform/invoke';
import {
  LEDGER_TABLE, MIGRATIONS_DIR, migrationFromText, readMigrations,
  stopIncomplete, stopModified, stopUnknown, type Migration,
} from './testing/migration-runner';
import { POS_DB, useTempDbs, type TempDb } from './testing/temp-db';

const tempDb = useTempDbs();

const versionsOf = (db: TempDb): number[] =>
  db.connect().prepare(`SELECT version FROM ${LEDGER_TABLE} ORDER BY version`).pluck().all() as number[];

const ledgerOf = (db: TempDb) => db.connect().prepare(`SELECT * FROM ${LEDGER_TABLE} ORDER BY version`).all();

describe('upgrades', () => {
  test('a queued $20 deposit at version 49 becomes one cash_ledger row, and reopening changes nothing', async () => {
    const db = tempDb({ migratedTo: 49 });
    const conn = db.connect();
    conn.prepare(`INSERT INTO pending_cash_ops (client_uuid, op_type, terminal_id, branch_id, payload_json, local_session_id, created_at)
                  VALUES ('mov-1', 'movement', 'caja-1', 'suc-1', ?, 'turno-local-1', '2024-05-02 14:30:00')`)
      .run(JSON.stringify({ type: 'deposit', paymentMethod: 'EFECTIVO_USD', amountUsd: 20, amountBs: 0 }));
    const cashLedger = () => conn.prepare('SELECT * FROM cash_ledger').all();

    await db.service().load(POS_DB);
    const expected = [{
      id: 'mov-1', session_id: 'turno-local-1', kind: 'deposit', payment_method: 'EFECTIVO_USD',
      amount_usd: 20, amount_bs: 0, created_at: '2024-05-02 14:30:00', pos_terminal_code: null, card_type: null,
    }];
    expect(cashLedger()).toEqual(expected);
    const ledger = ledgerOf(db);

    await db.service().load(POS_DB);
    expect(cashLedger()).toEqual(expected);
    expect(ledgerOf(db)).toEqual(ledger);
  });

  test('version 50 takes every queued movement and receivable payment, whatever its status or payload', async () => {
    const db = tempDb({ migratedTo: 49 });
    const conn = db.connect();
    const queue = conn.prepare(`INSERT INTO pending_cash_ops (client_uuid, op_type, terminal_id, branch_id, payload_json,
                                  local_session_id, sync_status, created_at) VALUES (?, ?, 'caja-1', 'suc-1', ?, 'turno', ?, 't')`);
    queue.run('abono', 'receivable_payment', '{"type":"deposit","customerId":"c-1","paymentMethod":"PAGO_MOVIL","amountUsd":5,"amountBs":182.5}', 'failed');
    queue.run('retiro', 'movement', '{"type":"payout","paymentMethod":"EFECTIVO_BS","amountUsd":0,"amountBs":100}', 'syncing');
    queue.run('vacio', 'movement', '{}', 'pending');
    queue.run('roto', 'movement', 'no es JSON', 'pending');
    queue.run('apertura', 'open', '{"amountUsd":50}', 'pending');

    await db.service().load(POS_DB);

    expect(conn.prepare('SELECT id, kind, payment_method, amount_usd, amount_bs FROM cash_ledger ORDER BY id').raw().all()).toEqual([
      ['abono', 'receivable_payment', 'PAGO_MOVIL', 5, 182.5],
      ['retiro', 'payout', 'EFECTIVO_BS', 0, 100],
      ['roto', 'deposit', 'OTRO', 0, 0],
      ['vacio', 'deposit', 'OTRO', 0, 0],
    ]);
  });

  test('a database at 51 goes on to 54, 82 and 83, and the ledger never holds 52 or 53', async () => {
    const db = tempDb({ migratedTo: 51 });
    expect(versionsOf(db).at(-1)).toBe(51);

    await db.service().load(POS_DB);

    const versions = versionsOf(db);
    expect(versions.filter((v) => v > 51)).toEqual([...Array.from({ length: 23 }, (_, i) => i + 54), 82, 83]);
    expect(versions).not.toContain(52);
    expect(versions).not.toContain(53);
  });
});

describe('stops', () => {
  const folders: string[] = [];
  afterEach(() => {
    for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  });

  /** The shipped files with one byte of one file changed. */
  function listWithOneByteChanged(version: number): Migration[] {
    const dir = mkdtempSync(join(tmpdir(), 'velto-migraciones-'));
    folders.push(dir);
    cpSync(MIGRATIONS_DIR, dir, { recursive: true });
    const name = readMigrations().find((m) => m.version === version)!;
    const file = join(dir, `${String(version).padStart(4, '0')}_${name.description}.sql`);
    const bytes = readFileSync(file);
    bytes[3] = bytes[3]! ^ 0x01; // inside the opening comment: the SQL still runs, only the bytes differ
    writeFileSync(file, bytes);
    return readMigrations(dir);
  }

  const cases: {
    name: string;
    from: number;
    arrange?: (db: TempDb) => void;
    migrations?: () => Migration[];
    message: string;
  }[] = [
    {
      name: 'an applied migration changed by one byte',
      from: 49,
      migrations: () => listWithOneByteChanged(30),
      message: stopModified(30),
    },
    {
      name: 'an applied version this program lacks',
      from: 76,
      arrange: (db) => db.connect().prepare(
        `INSERT INTO ${LEDGER_TABLE} (version, description, installed_on, success, checksum, execution_time)
         VALUES (77, 'de_un_programa_mas_nuevo', '2024-05-02 14:30:00', 1, x'00', 1)`).run(),
      message: stopUnknown(77),
    },
    {
      name: 'a version recorded as not completed',
      from: 76,
      arrange: (db) => db.connect().prepare(`UPDATE ${LEDGER_TABLE} SET success = 0 WHERE version = 76`).run(),
      message: stopIncomplete(76),
    },
  ];

  test.each(cases)('$name stops the load and applies nothing', async ({ from, arrange, migrations, message }) => {
    const db = tempDb({ migratedTo: from });
    arrange?.(db);
    const ledger = ledgerOf(db);

    const loading = db.service({ migrations: migrations?.() }).load(POS_DB);

    await expect(loading).rejects.toThrow(new HostError(message));
    expect(ledgerOf(db)).toEqual(ledger);
  });

  test('a migration failing halfway leaves no ledger row and no partial change', async () => {
    const last = readMigrations().at(-1)!.version;
    const next = last + 1;
    const db = tempDb({ migratedTo: last });
    const conn = db.connect();
    conn.exec("INSERT INTO products (id, description) VALUES ('p-1', 'ORIGINAL')");
    const halfway = migrationFromText(next, 'a_medias', `
      CREATE TABLE a_medias (id TEXT PRIMARY KEY);
      INSERT INTO a_medias VALUES ('x');
      UPDATE products SET description = 'CAMBIADO';
      INSERT INTO tabla_que_no_existe VALUES (1);`);

    const loading = db.service({ migrations: [...readMigrations(), halfway] }).load(POS_DB);

    await expect(loading).rejects.toThrow(new RegExp(`^No se pudo aplicar la migración ${next} \\(a_medias\\): no such table: tabla_que_no_existe$`));
    expect(versionsOf(db).at(-1)).toBe(last);
    expect(conn.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'a_medias'").pluck().get()).toBe(0);
    expect(conn.prepare("SELECT description FROM products WHERE id = 'p-1'").pluck().get()).toBe('ORIGINAL');

    // The database stays usable: the corrected version applies.
    const fixed = migrationFromText(next, 'a_medias', 'CREATE TABLE a_medias (id TEXT PRIMARY KEY);');
    await db.service({ migrations: [...readMigrations(), fixed] }).load(POS_DB);
    expect(versionsOf(db).at(-1)).toBe(next);
  });
});
