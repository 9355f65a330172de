// A pulled page, and a branch's pulled lots, written as JSON rows store exactly what plain
// bound INSERTs store: every column's value and type, over the real migrated schema.
import { expect, test } from 'vitest';
import { chunkedInsertStatements, execute, executeBatch, select, type SqlValue } from './db';
import { replacePulledLots, type LocalLotRow } from './lots';
import { PULLED_PRODUCT_COLUMNS, writePulledPage, type PulledProductRow } from './pulled-catalogue';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const product = (id: string, overrides: Partial<Record<(typeof PULLED_PRODUCT_COLUMNS)[number], SqlValue>>): PulledProductRow =>
  PULLED_PRODUCT_COLUMNS.map((c) => (c in overrides ? overrides[c as keyof typeof overrides]! : ({
    id, description: `Producto ${id}`, tax_type: 'general', unit_of_measure: 'UND', is_active: 1, total_stock: 0,
    search_text: `PRODUCTO ${id}`, requires_recipe: 0, is_controlled: 0, is_antibiotic: 0, sells_fractioned: 0,
    is_chronic_use: 0, sells_without_scan: 0,
  } as Record<string, SqlValue>)[c] ?? null));

// Values where a JSON round trip could differ from a bound value: fractions, large and
// negative numbers, integers in REAL columns, quotes, backslashes, accents, empty text.
const ROWS: PulledProductRow[] = [
  product('p-1', { ean: '7591234567890', pmvp: 12.5, current_price_usd: 0.1 + 0.2, units_per_package: 10, daily_dose: 1.5 }),
  product('p-2', { description: 'Acetaminofén "Niños" 120 mg\\5 ml', short_name: '', brand_name: "O'Neill", total_stock: -3.25 }),
  product('p-3', { pmvp: 7, current_price_usd: 123456789.987654, total_stock: 2 ** 40, is_active: 0, requires_recipe: 1 }),
  product('p-4', { active_ingredients: 'Ibuprofeno | Cafeína', atc_code: 'M01AE01', internal_code: '000123', daily_dose: 1e-7 }),
];
const BARCODES = [['cb-1', 'p-1', '7591234567890', 1], ['cb-2', 'p-1', '0001', 0], ['cb-3', 'p-3', 'ÑANDÚ-"7"', 1]] as const;
const PRICES = [{ productId: 'p-1', desde: '2030-01-01T12:00:00.000Z', priceUsd: 2.35 }, { productId: 'p-4', desde: '2031-06-30T00:00:00.000Z', priceUsd: 10 }];

/** Every stored column with its SQLite type, `updated_at` aside (the time of the write). */
async function stored(): Promise<unknown[]> {
  const typed = (table: string, columns: readonly string[], order: string) => select(
    `SELECT ${columns.map((c) => `${c}, typeof(${c}) AS ${c}_type`).join(', ')} FROM ${table} ORDER BY ${order}`);
  return [
    await typed('products', PULLED_PRODUCT_COLUMNS, 'id'),
    await typed('product_barcodes', ['id', 'product_id', 'barcode', 'is_primary'], 'id'),
    await typed('scheduled_prices', ['product_id', 'effective_from', 'price_usd'], 'product_id'),
  ];
}

test('a page written as JSON rows stores the same values and types as plain bound INSERTs', async () => {
  await executeBatch([
    ...chunkedInsertStatements(`INSERT INTO products (${PULLED_PRODUCT_COLUMNS.join(', ')}) VALUES`,
      `(${PULLED_PRODUCT_COLUMNS.map(() => '?').join(', ')})`, ROWS),
    ...chunkedInsertStatements('INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES', '(?, ?, ?, ?)', BARCODES),
    ...chunkedInsertStatements('INSERT INTO scheduled_prices (product_id, effective_from, price_usd) VALUES', '(?, ?, ?)',
      PRICES.map((p) => [p.productId, p.desde, p.priceUsd])),
  ]);
  const plain = await stored();
  await execute('DELETE FROM products');
  expect(await select('SELECT COUNT(*) AS n FROM product_barcodes')).toEqual([{ n: 0 }]);

  await writePulledPage({
    products: ROWS,
    productIds: ROWS.map((r) => String(r[0])),
    prices: PRICES,
    barcodes: BARCODES.map(([id, productId, barcode, primary]) => ({ id, productId, barcode, isPrimary: primary === 1 })),
  }, 3);
  expect(await stored()).toEqual(plain);
  expect((await stored())[0]).toHaveLength(ROWS.length);
});

const LOT_COLUMNS = ['id', 'product_id', 'branch_id', 'lot_number', 'expiration_date', 'quantity_available', 'sale_price', 'status', 'expiry_signal'] as const;
const LOTS: LocalLotRow[] = [
  { id: 'l-1', product_id: 'p-1', branch_id: 'b-1', lot_number: 'L"01"\\A', expiration_date: '2027-01-31', quantity_available: 12, sale_price: 0.1 + 0.2, status: 'available', expiry_signal: null },
  { id: 'l-2', product_id: 'p-3', branch_id: 'b-1', lot_number: null, expiration_date: null, quantity_available: -2.5, sale_price: null, status: 'blocked', expiry_signal: 'próximo' },
  { id: 'l-3', product_id: 'p-4', branch_id: 'b-1', lot_number: '', expiration_date: '2030-12-01', quantity_available: 2 ** 40, sale_price: 7, status: 'available', expiry_signal: '' },
];

test('pulled lots written as JSON rows store the same values and types as plain bound INSERTs', async () => {
  await executeBatch(chunkedInsertStatements(`INSERT INTO products (${PULLED_PRODUCT_COLUMNS.join(', ')}) VALUES`,
    `(${PULLED_PRODUCT_COLUMNS.map(() => '?').join(', ')})`, ROWS));
  const typedLots = () => select(`SELECT ${LOT_COLUMNS.map((c) => `${c}, typeof(${c}) AS ${c}_type`).join(', ')} FROM inventory_lots ORDER BY id`);
  await executeBatch(chunkedInsertStatements(`INSERT INTO inventory_lots (${LOT_COLUMNS.join(', ')}) VALUES`,
    `(${LOT_COLUMNS.map(() => '?').join(', ')})`, LOTS.map((l) => LOT_COLUMNS.map((c) => l[c]))));
  const plain = await typedLots();
  await execute('DELETE FROM inventory_lots');

  // A lot of a product this till does not hold is left out, not stored.
  const orphan = { ...LOTS[0]!, id: 'l-9', product_id: 'p-unknown' };
  expect(await replacePulledLots('b-1', null, [...LOTS, orphan])).toEqual({ stored: LOTS.length, skipped: 1 });
  expect(await typedLots()).toEqual(plain);
  expect(plain).toHaveLength(LOTS.length);
});
