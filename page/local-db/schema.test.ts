// The schema the migrations build: a fresh pos.db equals the golden description, an old
// till's rows survive the rebuilds and clean-ups on the way, and the constraints and the
// charge-revision trigger behave as the stores rely on.
import { existsSync, readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { checksumOf, LEDGER_TABLE, readMigrations } from './testing/migration-runner';
import { comparable, describeSchema, type SchemaDescription } from './testing/schema-description';
import { POS_DB, useTempDbs } from './testing/temp-db';

const tempDb = useTempDbs();

const golden = JSON.parse(
  readFileSync(new URL('../../tests/schema/pos-db.golden.json', import.meta.url), 'utf8'),
) as SchemaDescription;

const SHIPPED_VERSIONS = [
  ...Array.from({ length: 51 }, (_, i) => i + 1),
  ...Array.from({ length: 23 }, (_, i) => i + 54),
  82,
  83,
];

describe('a fresh configuration folder', () => {
  test('the first load creates pos.db, records the 76 versions and builds the golden schema', async () => {
    const db = tempDb();
    expect(existsSync(db.file)).toBe(false);

    await db.service().load(POS_DB);

    expect(existsSync(db.file)).toBe(true);
    const conn = db.connect();
    const ledger = conn
      .prepare(`SELECT version, description, success, checksum, installed_on FROM ${LEDGER_TABLE} ORDER BY version`)
      .all() as { version: number; description: string; success: number; checksum: Buffer; installed_on: string }[];
    expect(ledger.map((row) => row.version)).toEqual(SHIPPED_VERSIONS);
    const files = readMigrations();
    expect(ledger.map((row) => [row.description, row.success, row.checksum.toString('hex')])).toEqual(
      files.map((m) => [m.description, 1, checksumOf(m).toString('hex')]),
    );
    expect(ledger[0]!.installed_on).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);

    const { tables, indexes, triggers } = golden;
    expect(Object.keys(tables)).toHaveLength(59);
    expect(comparable(describeSchema(conn))).toEqual(comparable({ tables, indexes, triggers }));
  });
});

describe('a till at version 3 with data', () => {
  test('reaches 83 keeping its tickets, catalogue and queue, and dropping only what the versions drop', async () => {
    const db = tempDb();
    await db.service({ upToVersion: 3 }).load(POS_DB);
    const old = db.connect();
    old.exec(`
      INSERT INTO local_sale_tickets (id, ticket_number, terminal_id, branch_id, cash_session_id, status, type,
        total_usd, exchange_rate_usd_bs, created_at, payload_json)
      VALUES ('t-17', 17, 'caja-1', 'suc-1', 'turno-1', 'finalized', 'sale', 12.5, 36.5, '2024-05-02T10:00:00Z', '{}');
      INSERT INTO products (id, description, effective_price_usd, revaluation_factor) VALUES ('p-1', 'ACETAMINOFEN 500MG', 2.1, 1.05);
      INSERT INTO product_barcodes (id, product_id, barcode) VALUES ('b-1', 'p-1', '7591234567890');
      INSERT INTO inventory_lots (id, product_id, branch_id, quantity_available) VALUES ('l-1', 'p-1', 'suc-1', 30);
      INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date)
      VALUES ('r-bcv', 'USD', 'VES', 'BCV', 36.5, '2024-05-02'), ('r-otra', 'USD', 'VES', 'paralelo', 40, '2024-05-02');
      INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, exchange_rate_usd_bs, payload_json)
      VALUES ('v-1', 'turno-1', 'caja-1', 'suc-1', 36.5, '{"items":[]}');
      INSERT INTO customers (id, full_name) VALUES ('c-1', 'MARIA PEREZ');
      INSERT INTO prescriptions (id, customer_id, prescriber_name, prescriber_id) VALUES ('rx-1', 'c-1', 'DR. ROJAS', 'V-1234567');
    `);
    old.close();

    await db.service({ upToVersion: 51 }).load(POS_DB);
    const mid = db.connect();
    mid.exec(`INSERT INTO sync_marks (key, value) VALUES ('delta:lots:suc-1', 'x'), ('delta:products', 'y')`);
    mid.close();

    await db.service().load(POS_DB);
    const conn = db.connect();
    expect(conn.prepare('SELECT id, ticket_number, provisional_number, sync_status, total_usd FROM local_sale_tickets').all())
      .toEqual([{ id: 't-17', ticket_number: 17, provisional_number: null, sync_status: 'synced', total_usd: 12.5 }]);
    // Tickets closed offline have no server number yet: several may coexist.
    conn.exec(`
      INSERT INTO local_sale_tickets (id, ticket_number, terminal_id, branch_id, cash_session_id, status, type,
        total_usd, exchange_rate_usd_bs, created_at, payload_json)
      VALUES ('a', NULL, 'caja-1', 'suc-1', 'turno-1', 'finalized', 'sale', 1, 36.5, 'x', '{}'),
             ('b', NULL, 'caja-1', 'suc-1', 'turno-1', 'finalized', 'sale', 1, 36.5, 'x', '{}')`);
    expect(conn.prepare('SELECT id, description FROM products').all()).toEqual([{ id: 'p-1', description: 'ACETAMINOFEN 500MG' }]);
    expect(conn.prepare('SELECT count(*) FROM product_barcodes').pluck().get()).toBe(1);
    expect(conn.prepare('SELECT count(*) FROM inventory_lots').pluck().get()).toBe(1);
    expect(conn.prepare('SELECT id FROM exchange_rates').pluck().all()).toEqual(['r-bcv']);
    expect(conn.prepare('SELECT type, provisional_number FROM pending_tickets').all()).toEqual([{ type: 'sale', provisional_number: null }]);
    expect(conn.prepare('SELECT doctor_name, doctor_id_number FROM prescriptions').get())
      .toEqual({ doctor_name: 'DR. ROJAS', doctor_id_number: 'V-1234567' });
    expect(conn.prepare('SELECT key FROM sync_marks').pluck().all()).toEqual(['delta:products']);
  });
});

describe('constraints the stores rely on', () => {
  const cases: { name: string; arrange?: string; act: string; refused: RegExp | null; left?: string; equals?: number }[] = [
    {
      name: 'deleting a product deletes its barcodes and lots',
      arrange: `INSERT INTO products (id, description) VALUES ('p', 'X');
                INSERT INTO product_barcodes (id, product_id, barcode) VALUES ('b', 'p', '1');
                INSERT INTO inventory_lots (id, product_id, branch_id) VALUES ('l', 'p', 's');`,
      act: `DELETE FROM products WHERE id = 'p';`,
      refused: null,
      left: '(SELECT count(*) FROM product_barcodes) + (SELECT count(*) FROM inventory_lots)',
      equals: 0,
    },
    {
      name: 'updating a product in place keeps its barcodes',
      arrange: `INSERT INTO products (id, description) VALUES ('p', 'X');
                INSERT INTO product_barcodes (id, product_id, barcode) VALUES ('b', 'p', '1');`,
      act: `INSERT INTO products (id, description) VALUES ('p', 'Y') ON CONFLICT (id) DO UPDATE SET description = excluded.description;`,
      refused: null,
      left: '(SELECT count(*) FROM product_barcodes)',
      equals: 1,
    },
    {
      name: 'two BCV rates of one pair on two days coexist',
      arrange: `INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES ('1', 'USD', 'VES', 'BCV', 36, '2024-05-02');`,
      act: `INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES ('2', 'USD', 'VES', 'BCV', 37, '2024-05-03');`,
      refused: null,
    },
    {
      name: 'a second rate of the same pair, source and day is refused',
      arrange: `INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES ('1', 'USD', 'VES', 'BCV', 36, '2024-05-02');`,
      act: `INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES ('2', 'USD', 'VES', 'BCV', 37, '2024-05-02');`,
      refused: /UNIQUE constraint failed/,
    },
    {
      name: 'a prescription naming no local customer is refused',
      act: `INSERT INTO prescriptions (id, customer_id) VALUES ('rx', 'nadie');`,
      refused: /FOREIGN KEY constraint failed/,
    },
    {
      name: 'a second thermal reservation of number 12 in one series and kind is refused',
      arrange: `INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, commands_json, machine_serial, counter_kind, numero_reservado)
                VALUES ('e1', 'v1', 'thermal_receipt', '[]', 'A1', 'invoice', 12);`,
      act: `INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, commands_json, machine_serial, counter_kind, numero_reservado)
            VALUES ('e2', 'v2', 'thermal_receipt', '[]', 'A1', 'invoice', 12);`,
      refused: /UNIQUE constraint failed/,
    },
    {
      name: 'a till keeps one shift row',
      arrange: `INSERT INTO local_cash_sessions (id, terminal_id, branch_id, status, opened_at, payload_json) VALUES ('s1', 'caja-1', 'suc', 'open', 'x', '{}');`,
      act: `INSERT INTO local_cash_sessions (id, terminal_id, branch_id, status, opened_at, payload_json) VALUES ('s2', 'caja-1', 'suc', 'open', 'x', '{}');`,
      refused: /UNIQUE constraint failed/,
    },
  ];

  test.each(cases)('$name', ({ arrange, act, refused, left, equals }) => {
    const conn = tempDb({ migratedTo: 74 }).connect();
    if (arrange) conn.exec(arrange);
    const run = () => conn.exec(act);
    if (refused) expect(run).toThrow(refused);
    else expect(run).not.toThrow();
    if (left) expect(conn.prepare(`SELECT ${left}`).pluck().get()).toBe(equals);
  });
});

describe('terminal_charges_cambio', () => {
  const cases: { name: string; syncedRev: number | null; update: string; syncRev: number }[] = [
    { name: 'a change never uploaded bumps the revision', syncedRev: null, update: "message = 'APROBADA'", syncRev: 2 },
    { name: 'a change after upload makes the charge due again', syncedRev: 1, update: "status = 'settled'", syncRev: 2 },
    { name: 'setting a refusal aside counts as a change', syncedRev: 1, update: "sync_error = 'rechazo', sync_error_at = 'x'", syncRev: 2 },
    { name: 'marking with the revision it already has counts as a change', syncedRev: 1, update: 'synced_rev = 1', syncRev: 2 },
    { name: 'marking as uploaded leaves the revision', syncedRev: null, update: 'synced_rev = 1', syncRev: 1 },
    { name: 'a change made with the marking leaves the revision', syncedRev: null, update: "synced_rev = 1, message = 'x'", syncRev: 1 },
    { name: 'an explicit revision is replaced by the old one plus 1', syncedRev: 1, update: 'sync_rev = 9', syncRev: 2 },
  ];

  test.each(cases)('$name', ({ syncedRev, update, syncRev }) => {
    const conn = tempDb({ migratedTo: 74 }).connect();
    conn.prepare(`INSERT INTO terminal_charges (id, provider, card_type, amount_bs, synced_rev)
                  VALUES ('c', 'sitef', 'debito', 365, ?)`).run(syncedRev);
    conn.exec(`UPDATE terminal_charges SET ${update} WHERE id = 'c'`);
    expect(conn.prepare("SELECT sync_rev FROM terminal_charges WHERE id = 'c'").pluck().get()).toBe(syncRev);
  });
});
