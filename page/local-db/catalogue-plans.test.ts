// How the counter's scan and search read the catalogue: every step through an index, never
// a walk of the products (a broad text reads the narrow search keys whole). Checked on the
// statements the functions really send, over the real schema; and a till upgraded from
// before the slimmer indexes searches as before.
import { expect, test } from 'vitest';
import { execute, setSqlBackend, type SqlValue } from './db';
import { findLocalProductByBarcode, searchLocalProducts } from './catalogue';
import { buildSearchText } from './search-text';
import { useTempDbs } from './testing/temp-db';
import { useLocalDb } from './testing/use-local-db';

const current = useLocalDb();
const tempDb = useTempDbs();

/** The plan of the first statement `read` selects, on the current test's database. */
async function planOf(read: () => Promise<unknown>): Promise<string[]> {
  const sent: { query: string; values: readonly SqlValue[] }[] = [];
  const service = current().service();
  setSqlBackend(async (url) => {
    const db = await service.load(url);
    return { ...db, select: (query, values = []) => (sent.push({ query, values }), db.select(query, values)) };
  });
  await read();
  const [first] = sent;
  const db = await service.load('sqlite:pos.db');
  return (await db.select<{ detail: string }>(`EXPLAIN QUERY PLAN ${first!.query}`, first!.values)).map((r) => r.detail);
}

test('the code look-up searches barcodes and internal codes by index, never scanning the active products', async () => {
  const plan = await planOf(() => findLocalProductByBarcode('7591234567890', 'b-1'));
  expect(plan).toEqual(expect.arrayContaining([
    expect.stringMatching(/^SEARCH b USING INDEX idx_barcodes_lookup \(barcode=\?\)/),
    expect.stringMatching(/^SEARCH products USING INDEX idx_products_internal_code_nocase \(internal_code=\?\)/),
  ]));
  expect(plan.filter((d) => /^SCAN (products|p|p2)\b/.test(d) || d.includes('idx_products_active'))).toEqual([]);
});

test('a typed search takes its candidates from the trigram indexes and the narrow keys, never walking the products', async () => {
  const plan = await planOf(() => searchLocalProducts('ibuprofeno', 'b-1'));
  expect(plan).toEqual(expect.arrayContaining([
    expect.stringMatching(/^SCAN products_search VIRTUAL TABLE/),
    expect.stringMatching(/^SEARCH k USING INTEGER PRIMARY KEY \(rowid=\?\)/),
    expect.stringMatching(/^SCAN product_barcodes_search VIRTUAL TABLE/),
    expect.stringMatching(/^SEARCH products USING INDEX idx_products_without_search_text \(search_text=\?\)/),
  ]));
  // A text in most of the catalogue reads the narrow keys whole instead (the only scan).
  expect(plan.filter((d) => /^SCAN /.test(d) && !/VIRTUAL TABLE|CONSTANT ROW/.test(d)))
    .toEqual(expect.arrayContaining(['SCAN k']));
  expect(plan.filter((d) => /^SCAN (products|p|p2)\b/.test(d))).toEqual([]);
  // Each product row is read by rowid, and only for the ranked head and the rows kept.
  expect(plan.filter((d) => /^SEARCH p USING/.test(d) && !/rowid=\?\)$/.test(d))).toEqual([]);
});

test('a till upgraded from version 76 finds by text, by barcode and by the columns of a row without search text', async () => {
  const db = tempDb({ migratedTo: 76 });
  const old = db.connect();
  old.prepare('INSERT INTO products (id, description, internal_code, search_text) VALUES (?, ?, ?, ?)')
    .run('ibu', 'Ibuprofeno 400 mg', 'IB400', buildSearchText(['Ibuprofeno 400 mg', 'IB400']));
  old.exec(`INSERT INTO products (id, description, internal_code) VALUES ('viejo', 'Ibuprofeno jarabe', 'IBJ');
    INSERT INTO product_barcodes (id, product_id, barcode) VALUES ('b-ibu', 'ibu', '7591112223334')`);
  old.close();
  setSqlBackend(db.service().load);

  const ids = async (query: string) => (await searchLocalProducts(query)).data.map((p) => p.id).sort();
  expect(await ids('ibuprofeno')).toEqual(['ibu', 'viejo']);
  expect(await ids('12223')).toEqual(['ibu']);
  expect(await ids('jarabe')).toEqual(['viejo']);
  expect(await ids('ib')).toEqual(['ibu', 'viejo']);
  // Rows written after the upgrade go through the index triggers as before.
  await execute("INSERT INTO products (id, description, search_text) VALUES ('nuevo', 'Naproxeno', 'NAPROXENO')");
  expect(await ids('proxe')).toEqual(['nuevo']);
  const upgraded = db.connect();
  expect(upgraded.prepare("SELECT name FROM sqlite_master WHERE tbl_name = 'products' AND name LIKE 'idx_products_search%'").all()).toEqual([]);
  upgraded.close();
});
