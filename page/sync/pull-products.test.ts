// The product pull against the back-end simulator on loopback, over a real pos.db.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { searchLocalProducts } from '../local-db/catalogue';
import { execute, select } from '../local-db/db';
import { writeSyncMetadata } from '../local-db/sync-metadata';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { PRODUCTS_PAGE_SIZE, pullProducts } from './pull-products';
import { getsOf, recordStatements, seedCatalogue, wireProduct } from './testing/pull-fixture';

const fx = useClientFixture();
const db = useLocalDb();

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

const PRODUCTS = '/v1/products';
const localIds = async () => (await select<{ id: string }>('SELECT id FROM products ORDER BY id')).map((r) => r.id);
const ids = (n: number) => Array.from({ length: n }, (_, i) => `p-${String(i + 1).padStart(3, '0')}`);
/** Ids that sort in number order past a page of products. */
const pageIds = (n: number) => Array.from({ length: n }, (_, i) => `p-${String(i + 1).padStart(4, '0')}`);

describe('writing', () => {
  test('a page of 65 products goes in one statement whose rows travel as one bound value', async () => {
    await seedCatalogue(fx, { products: ids(65).map((id) => wireProduct(id)) });
    const sent = recordStatements(db());
    expect(await pullProducts(TEST_BRANCH, true)).toBe(65);
    const upserts = sent.filter((s) => s.query.startsWith('INSERT INTO products'));
    expect(upserts.map((s) => s.values.length)).toEqual([1]);
    expect((JSON.parse(String(upserts[0]!.values[0])) as unknown[]).length).toBe(65);
    expect(Math.max(...sent.map((s) => s.values.length))).toBeLessThanOrEqual(900);
    expect(await localIds()).toEqual(ids(65));
  });

  test('a page\'s barcodes and scheduled prices go together after its products: two statements each', async () => {
    await seedCatalogue(fx, { products: ids(65).map((id) => wireProduct(id, {
      barcodes: [{ id: `cb-${id}`, barcode: `759${id}`, isPrimary: true }],
      proximosPrecios: [{ desde: '2030-01-01T12:00:00.000Z', priceUsd: 2 }],
    })) });
    const sent = recordStatements(db());
    await pullProducts(TEST_BRANCH, true);
    const kinds = sent.map((s) => /^(INSERT (?:OR REPLACE )?INTO \w+|DELETE FROM \w+)/.exec(s.query.trim())?.[1]).filter(Boolean);
    expect(kinds.slice(0, 5)).toEqual([
      'INSERT INTO products', 'INSERT OR REPLACE INTO scheduled_prices', 'DELETE FROM scheduled_prices',
      'DELETE FROM product_barcodes', 'INSERT OR REPLACE INTO product_barcodes',
    ]);
    expect(await select('SELECT COUNT(*) AS n FROM product_barcodes')).toEqual([{ n: 65 }]);
  });

  test('the search text drops accents and doubled blanks: "Acetaminofén  Jarabe" is found as "ACETAMINOFEN JARABE"', async () => {
    await seedCatalogue(fx, {
      products: [wireProduct('p-1', {
        description: 'Acetaminofén  Jarabe', brand: { name: 'Genfarma' },
        activeIngredients: [{ name: 'Acetaminofén', atcCode: 'N02BE01', therapeuticUses: [{ name: 'Analgésico' }, { name: 'Antipirético' }] }],
      })],
    });
    await pullProducts(TEST_BRANCH, true);
    const [row] = await select<Record<string, unknown>>('SELECT search_text, active_ingredients, therapeutic_uses, atc_code, brand_name FROM products');
    expect(row).toEqual({
      search_text: 'ACETAMINOFEN JARABE GENFARMA SKU-P-1 ACETAMINOFEN ANALGESICO | ANTIPIRETICO',
      active_ingredients: 'Acetaminofén', therapeutic_uses: 'Analgésico | Antipirético', atc_code: 'N02BE01', brand_name: 'Genfarma',
    });
    expect((await searchLocalProducts('acetaminofen jarabe')).data.map((p) => p.id)).toEqual(['p-1']);
  });

  test.each([
    { field: 'pmvpUsd', sent: '12.50', column: 'pmvp', stored: 12.5 },
    { field: 'pmvpUsd', sent: 'doce', column: 'pmvp', stored: null },
    { field: 'currentPriceUsd', sent: ' 3.25 ', column: 'current_price_usd', stored: 3.25 },
    { field: 'currentPriceUsd', sent: '3,25', column: 'current_price_usd', stored: null },
    { field: 'unitsPerPackage', sent: '10', column: 'units_per_package', stored: 10 },
    { field: 'totalStock', sent: 'n/d', column: 'total_stock', stored: 0 },
    { field: 'dailyDose', sent: '0', column: 'daily_dose', stored: null },
    { field: 'dailyDose', sent: '1.5', column: 'daily_dose', stored: 1.5 },
  ])('$field sent as "$sent" is stored as $stored', async ({ field, sent, column, stored }) => {
    await seedCatalogue(fx, { products: [wireProduct('p-1', { [field]: sent })] });
    await pullProducts(TEST_BRANCH, true);
    const [row] = await select<Record<string, unknown>>(`SELECT ${column} AS value FROM products`);
    expect(row?.value).toBe(stored);
  });

  test('barcodes and scheduled prices come with their product; a second pull replaces them', async () => {
    const barcodes = [{ id: 'cb-1', barcode: '7590000000011', isPrimary: false }, { id: 'cb-2', barcode: '7590000000028', isPrimary: true }];
    await seedCatalogue(fx, { products: [wireProduct('p-1', { barcodes, proximosPrecios: [{ desde: '2030-01-01T08:00:00-04:00', priceUsd: '2.10' }] })] });
    await pullProducts(TEST_BRANCH, true);
    expect(await select('SELECT id, barcode, is_primary FROM product_barcodes ORDER BY id')).toEqual([
      { id: 'cb-1', barcode: '7590000000011', is_primary: 0 }, { id: 'cb-2', barcode: '7590000000028', is_primary: 1 },
    ]);
    expect(await select('SELECT product_id, effective_from, price_usd FROM scheduled_prices')).toEqual([
      { product_id: 'p-1', effective_from: '2030-01-01T12:00:00.000Z', price_usd: 2.1 },
    ]);
    await seedCatalogue(fx, { products: [wireProduct('p-1', { barcodes: [barcodes[1]] })] });
    await pullProducts(TEST_BRANCH, true);
    expect(await select('SELECT id FROM product_barcodes')).toEqual([{ id: 'cb-2' }]);
    expect(await select('SELECT * FROM scheduled_prices')).toEqual([]);
  });
});

describe('incremental and forced', () => {
  test('after a full pull the next one sends the "products_delta" cursor and deletes nothing', async () => {
    await seedCatalogue(fx, { products: ids(3).map((id) => wireProduct(id)) });
    await pullProducts(TEST_BRANCH, true);
    await writeSyncMetadata('products_delta', '2026-01-05T13:50:00.000Z', 3);
    await seedCatalogue(fx, { products: [wireProduct('p-001')], replace: true });
    await fx.sim.control('DELETE', '/requests');
    expect(await pullProducts(TEST_BRANCH, false)).toBe(1);
    const [request] = await getsOf(fx, PRODUCTS);
    expect(request?.get('updatedSince')).toBe('2026-01-05T13:50:00.000Z');
    expect(await localIds()).toEqual(ids(3));
  });

  test('without a full pull on record an unforced pull is full: no updatedSince', async () => {
    await writeSyncMetadata('products_delta', '2026-01-05T13:50:00.000Z', 3);
    await seedCatalogue(fx, { products: [wireProduct('p-1')] });
    await pullProducts(TEST_BRANCH, false);
    const [request] = await getsOf(fx, PRODUCTS);
    expect(request?.get('updatedSince')).toBeNull();
    expect(await select('SELECT row_count FROM sync_metadata WHERE table_name = ?', ['products_sin_escaneo'])).toEqual([{ row_count: 1 }]);
  });

  test('a forced pull deletes the products the back end no longer lists, with their lots and barcodes', async () => {
    const products = ids(3).map((id) => wireProduct(id, { barcodes: [{ id: `cb-${id}`, barcode: id, isPrimary: true }] }));
    await seedCatalogue(fx, { products });
    await pullProducts(TEST_BRANCH, true);
    await execute("INSERT INTO inventory_lots (id, product_id, branch_id, quantity_available) VALUES ('l-2', 'p-002', ?, 5)", [TEST_BRANCH]);
    await seedCatalogue(fx, { products: [products[0], products[2]], replace: true });
    await pullProducts(TEST_BRANCH, true);
    expect(await localIds()).toEqual(['p-001', 'p-003']);
    expect(await select('SELECT id FROM product_barcodes ORDER BY id')).toEqual([{ id: 'cb-p-001' }, { id: 'cb-p-003' }]);
    expect(await select('SELECT id FROM inventory_lots')).toEqual([]);
  });

  const asOf = '2026-12-17T14:00:00.000Z';
  test.each([
    { name: 'an empty answer', pages: [{ data: [], total: 0, asOf }] },
    { name: 'fewer distinct products than the total (a page shifted)', pages: [{ data: ['p-001'], total: 2, asOf }, { data: [], total: 2, asOf }] },
    { name: 'the same product twice for a total of two', pages: [{ data: ['p-001'], total: 2, asOf }, { data: ['p-001'], total: 2, asOf }] },
    { name: 'pages that disagree on the total', pages: [{ data: ['p-001'], total: 2, asOf }, { data: ['p-002'], total: 3, asOf }, { data: [], total: 3, asOf }] },
  ])('a forced pull given $name deletes nothing', async ({ pages }) => {
    await seedCatalogue(fx, { products: ids(3).map((id) => wireProduct(id)) });
    await pullProducts(TEST_BRANCH, true);
    for (const [i, page] of pages.entries()) {
      await fx.sim.arm({
        route: 'GET /v1/products', status: 200, times: 1, queryIncludes: `page=${i + 1}&`,
        body: { ...page, data: page.data.map((id) => wireProduct(id)) },
      });
    }
    await pullProducts(TEST_BRANCH, true);
    expect(await localIds()).toEqual(ids(3));
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('sin borrar productos locales'));
  });

  test('a failing page leaves the pages before it stored and reaches the caller', async () => {
    await seedCatalogue(fx, { products: Array.from({ length: PRODUCTS_PAGE_SIZE + 50 }, (_, i) => wireProduct(`p-${String(i).padStart(4, '0')}`)) });
    await fx.sim.arm({ route: 'GET /v1/products', status: 500, times: 1, queryIncludes: 'page=2&' });
    await expect(pullProducts(TEST_BRANCH, true)).rejects.toThrow();
    expect(await localIds()).toHaveLength(PRODUCTS_PAGE_SIZE);
  });

  test('a statement failing in a page\'s batch leaves none of that page written: products, prices or barcodes', async () => {
    await seedCatalogue(fx, { products: pageIds(PRODUCTS_PAGE_SIZE + 50).map((id) => wireProduct(id, {
      barcodes: [{ id: `cb-${id}`, barcode: `759${id}`, isPrimary: true }],
      proximosPrecios: [{ desde: '2030-01-01T12:00:00.000Z', priceUsd: 2 }],
    })) });
    // The second page's last barcode names a product no one holds: its batch's last statement fails.
    const last = pageIds(PRODUCTS_PAGE_SIZE + 50).at(-1)!;
    const orphanLast = (json: string) => {
      const rows = JSON.parse(json) as unknown[][];
      rows.at(-1)![1] = 'nadie';
      return JSON.stringify(rows);
    };
    const sent = recordStatements(db(), (statements) => statements.some((s) => s.values.some((v) => String(v).includes(`"${last}"`)))
      ? statements.map((s, i) => i < statements.length - 1 ? s : { ...s, values: [orphanLast(String(s.values[0]))] })
      : statements);
    await expect(pullProducts(TEST_BRANCH, true)).rejects.toThrow(/^Sentencia 5 de 5 del lote: FOREIGN KEY constraint failed$/);
    // Every write of the pull went in one of the two pages' batches.
    expect(new Set(sent.filter((s) => !s.query.startsWith('PRAGMA')).map((s) => s.batch))).toEqual(new Set([0, 1]));
    expect(await localIds()).toEqual(pageIds(PRODUCTS_PAGE_SIZE));
    expect(await select('SELECT COUNT(*) AS n FROM product_barcodes')).toEqual([{ n: PRODUCTS_PAGE_SIZE }]);
    expect(await select('SELECT COUNT(*) AS n FROM scheduled_prices')).toEqual([{ n: PRODUCTS_PAGE_SIZE }]);
  });
});
