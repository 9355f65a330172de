// The counter's search against its plain definition: whichever way the statement takes
// (trigram index or a read of the narrow keys, the head of the ranking or every match),
// it gives the rows, the order and the total that the LIKE conditions over every product
// give, before and after the catalogue changes under the index triggers.
import { beforeEach, describe, expect, test } from 'vitest';
import { execute, select, type SqlValue } from './db';
import { searchLocalProducts, trigramQuery } from './catalogue';
import { buildSearchText, normalizeSearchText } from './search-text';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const IN_STOCK_HERE = `EXISTS (SELECT 1 FROM inventory_lots l WHERE l.product_id = p.id AND l.status = 'available'
  AND l.quantity_available > 0 AND (? IS NULL OR l.branch_id = ?))`;

/** The definition read plainly over every product: conditions, full order, count. */
async function reference(search: string, branch: string | null, limit: number): Promise<{ ids: string[]; total: number }> {
  const query = search.trim();
  let rows: { id: string }[];
  if (!query) {
    rows = await select(`SELECT p.id FROM products p WHERE p.is_active = 1 AND p.current_price_usd IS NOT NULL
      AND (p.product_type = 'service' OR ${IN_STOCK_HERE}) ORDER BY p.description, p.rowid`, [branch, branch]);
  } else {
    const n = normalizeSearchText(query);
    const c = `%${query}%`;
    const values: SqlValue[] = [branch, branch, `${n}%`, `%${n}%`, c, c, c, c, c, c, c];
    rows = await select(`SELECT p.id, ${IN_STOCK_HERE} AS in_stock, p.search_text LIKE ? AS prefix FROM products p
      WHERE p.is_active = 1 AND (p.search_text LIKE ?
        OR (p.search_text IS NULL AND (p.description LIKE ? OR p.short_name LIKE ? OR p.internal_code LIKE ?
          OR p.brand_name LIKE ? OR p.active_ingredients LIKE ? OR p.therapeutic_uses LIKE ?))
        OR EXISTS (SELECT 1 FROM product_barcodes b WHERE b.product_id = p.id AND b.barcode LIKE ?))
      ORDER BY in_stock DESC, prefix DESC, p.description, p.rowid`, values);
  }
  return { ids: rows.slice(0, limit).map((r) => r.id), total: rows.length };
}

async function product(id: string, description: string, brand: string, extra: { active?: 0 | 1; text?: 'none'; type?: string } = {}) {
  await execute(
    `INSERT INTO products (id, description, brand_name, internal_code, current_price_usd, product_type, is_active, search_text)
     VALUES (?, ?, ?, ?, 5, ?, ?, ?)`,
    [id, description, brand, `INT-${id}`, extra.type ?? null, extra.active ?? 1,
      extra.text === 'none' ? null : buildSearchText([description, brand, `INT-${id}`])],
  );
}

async function lot(productId: string, branch: string, quantity: number, status = 'available') {
  await execute('INSERT INTO inventory_lots (id, product_id, branch_id, quantity_available, status) VALUES (?, ?, ?, ?, ?)',
    [`lot-${productId}-${branch}`, productId, branch, quantity, status]);
}

/**
 * 260 products sharing a brand whose name holds "ATO" (so "ato" matches all of them), one
 * in ten in stock here and some only in another branch, and ten more in stock that come
 * last by name; and the odd ones: inactive, a
 * blocked or empty lot, no search text, a barcode not in the text, a service, a percent
 * sign in the name, two of the same description (the rowid breaks the tie).
 */
async function catalogue(): Promise<void> {
  for (let i = 0; i < 260; i++) {
    const name = i % 3 ? `Atorvastatina ${String(i).padStart(3, '0')} mg` : `Amlodipino ${String(i).padStart(3, '0')} mg`;
    await product(`p${i}`, name, 'LABORATORIO ANDES');
    if (i % 10 === 0) await lot(`p${i}`, 'b1', 1 + (i % 5));
    else if (i % 11 === 0) await lot(`p${i}`, 'b2', 2);
  }
  // In stock, and last by name: beyond the head of the ranking.
  for (let i = 0; i < 10; i++) {
    await product(`zinc${i}`, `Zinc ${i}`, 'LABORATORIO COSTA');
    await lot(`zinc${i}`, 'b1', 4);
  }
  await product('inactive', 'Atorvastatina inactiva', 'LABORATORIO ANDES', { active: 0 });
  await lot('inactive', 'b1', 9);
  await product('blocked', 'Atorvastatina bloqueada', 'LABORATORIO SUR');
  await lot('blocked', 'b1', 9, 'blocked');
  await product('empty', 'Atorvastatina agotada', 'LABORATORIO SUR');
  await lot('empty', 'b1', 0);
  await product('no-text', 'Jarabe viejo', 'LABORATORIO VIEJO', { text: 'none' });
  await lot('no-text', 'b1', 3);
  await product('gauze', 'Gasas estériles', 'CASA MÉDICA');
  await execute("INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES ('bc-1', 'gauze', '7591234500012', 1), ('bc-2', 'gauze', 'INT-GAUZE-2', 0)");
  await product('service', 'Toma de tensión', 'FARMACIA', { type: 'service' });
  await product('percent', 'Crema 50% urea', 'DERMA');
  await lot('percent', 'b1', 1);
  await product('twin-a', 'Atorvastatina 100 mg', 'LABORATORIO ANDES');
  await product('twin-b', 'Atorvastatina 100 mg', 'LABORATORIO ANDES');
}

const CASES: { search: string; limit: number; why: string }[] = [
  { search: 'ato', limit: 30, why: 'every product matches; fewer than 30 in stock among the head' },
  { search: 'ato', limit: 5, why: 'every product matches; the head settles the order' },
  { search: 'ATÓ', limit: 30, why: 'upper case and an accent' },
  { search: 'andes', limit: 30, why: 'the brand: most of the catalogue' },
  { search: 'atorvastatina 1', limit: 30, why: 'a longer text: the trigram index, a superset re-checked' },
  { search: 'amlodipino 00', limit: 30, why: 'few matches' },
  { search: 'jarabe', limit: 30, why: 'a row without search text, by its columns' },
  { search: 'viejo', limit: 30, why: 'its brand, without search text' },
  { search: '345000', limit: 30, why: 'a barcode fragment not in the text' },
  { search: 'int-gau', limit: 30, why: 'in the text and in a barcode: counted once' },
  { search: '50%', limit: 30, why: 'a wildcard' },
  { search: 'a_o', limit: 30, why: 'a single-character wildcard' },
  { search: 'at', limit: 30, why: 'under 3 characters' },
  { search: 'x', limit: 30, why: 'one character' },
  { search: 'zzq', limit: 30, why: 'nothing' },
  { search: '"', limit: 30, why: 'a quote' },
  { search: '', limit: 30, why: 'no text: priced products in stock and services' },
];

describe('search: the same rows, order and total as the plain definition', () => {
  beforeEach(catalogue);

  test.each(CASES)('"$search" (limit $limit): $why', async ({ search, limit }) => {
    for (const branch of ['b1', null]) {
      const { data, total } = await searchLocalProducts(search, branch, limit);
      expect({ ids: data.map((r) => r.id), total }).toEqual(await reference(search, branch, limit));
    }
  });

  test('the fixture takes every way: "ato" reads the keys whole, and its first 240 (the head for 30 rows) hold fewer than 30 in stock', async () => {
    const [sizes] = await select<{ candidates: number; catalogue: number }>(
      `SELECT (SELECT COUNT(*) FROM products_search WHERE products_search MATCH '"ATO"') AS candidates,
        (SELECT MAX(rid) FROM product_search_keys) AS catalogue`);
    expect(3 * sizes!.candidates).toBeGreaterThan(sizes!.catalogue);
    const [head] = await select<{ n: number }>(`SELECT COUNT(*) AS n FROM (SELECT p.id FROM products p
      WHERE p.is_active = 1 AND p.search_text LIKE '%ATO%' ORDER BY p.search_text LIKE 'ATO%' DESC, p.description, p.rowid LIMIT 240) h
      WHERE EXISTS (SELECT 1 FROM inventory_lots l WHERE l.product_id = h.id AND l.branch_id = 'b1' AND l.status = 'available'
        AND l.quantity_available > 0)`);
    expect(head!.n).toBeLessThan(30);
    expect((await reference('ato', 'b1', 5)).total).toBeGreaterThan(240);
  });

  test('after renames, replacements, deactivations, deletions and upserts, every case still agrees', async () => {
    await execute("UPDATE products SET description = 'Zeta renombrada', search_text = 'ZETA RENOMBRADA' WHERE id = 'p3'");
    await execute("UPDATE products SET description = 'Atorvastatina 000 mg (nueva)' WHERE id = 'p7'");
    await execute("UPDATE products SET is_active = 0 WHERE id = 'p14'");
    await execute("UPDATE products SET is_active = 1 WHERE id = 'inactive'");
    await execute("UPDATE products SET search_text = NULL WHERE id = 'p21'");
    await execute("DELETE FROM products WHERE id = 'p28'");
    await execute(`INSERT OR REPLACE INTO products (id, description, brand_name, current_price_usd, search_text)
      VALUES ('p35', 'Reemplazo', 'OTRA CASA', 5, 'REEMPLAZO OTRA CASA')`);
    await execute(`INSERT INTO products (id, description, brand_name, current_price_usd, search_text)
      VALUES ('p42', 'Atorvastatina 001 mg', 'LABORATORIO NORTE', 5, 'ATORVASTATINA 001 MG LABORATORIO NORTE')
      ON CONFLICT (id) DO UPDATE SET description = excluded.description, brand_name = excluded.brand_name,
        search_text = excluded.search_text`);
    await execute(`INSERT INTO products (id, description, current_price_usd) VALUES ('p49', 'x', 1)
      ON CONFLICT (id) DO UPDATE SET current_price_usd = excluded.current_price_usd`);
    for (const { search, limit } of [...CASES, { search: 'reemplazo', limit: 30 }, { search: 'zeta', limit: 30 },
      { search: 'norte', limit: 30 }]) {
      const { data, total } = await searchLocalProducts(search, 'b1', limit);
      expect({ search, ids: data.map((r) => r.id), total }).toEqual({ search, ...await reference(search, 'b1', limit) });
    }
    // The replaced row's old text is gone from the keys, not merely hidden by the join.
    expect(await select("SELECT count(*) AS n FROM product_search_keys WHERE search_text LIKE '%ATORVASTATINA 035%'"))
      .toEqual([{ n: 0 }]);
  });
});

test.each([
  { text: 'IBU', query: '"IBU"' },
  { text: 'ABABA', query: '"ABA" AND "BAB"' },
  { text: '2" T', query: '"2"" " AND """ T"' },
  { text: 'ÑAÑA', query: '"ÑAÑ" AND "AÑA"' },
  { text: 'AB', query: null },
  { text: 'A%BCD', query: null },
  { text: 'ABC_D', query: null },
])('trigram query of "$text": $query', ({ text, query }) => {
  expect(trigramQuery(text)).toBe(query);
});
