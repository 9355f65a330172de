// How the counter's scan reads the catalogue: every step through an index, never a walk of
// the products. Checked on the statements the functions really send, over the real schema.
import { expect, test } from 'vitest';
import { setSqlBackend, type SqlValue } from './db';
import { findLocalProductByBarcode } from './catalogue';
import { useLocalDb } from './testing/use-local-db';

const current = useLocalDb();

test('the code look-up searches barcodes and internal codes by index, never scanning the active products', async () => {
  const sent: { query: string; values: readonly SqlValue[] }[] = [];
  const service = current().service();
  setSqlBackend(async (url) => {
    const db = await service.load(url);
    return { ...db, select: (query, values = []) => (sent.push({ query, values }), db.select(query, values)) };
  });
  await findLocalProductByBarcode('7591234567890', 'b-1');
  const [lookUp] = sent;
  const db = await service.load('sqlite:pos.db');
  const plan = (await db.select<{ detail: string }>(`EXPLAIN QUERY PLAN ${lookUp!.query}`, lookUp!.values)).map((r) => r.detail);
  expect(plan).toEqual(expect.arrayContaining([
    expect.stringMatching(/^SEARCH b USING INDEX idx_barcodes_lookup \(barcode=\?\)/),
    expect.stringMatching(/^SEARCH products USING INDEX idx_products_internal_code_nocase \(internal_code=\?\)/),
  ]));
  expect(plan.filter((d) => /^SCAN (products|p|p2)\b/.test(d) || d.includes('idx_products_active'))).toEqual([]);
});
