// The catalogue as the back end sends it, written into `products`, `product_barcodes`
// and `product_locations`: a pulled page as one batch whose rows travel as one JSON text
// a statement (one bound value, unpacked by json_each), and the deletions a full pull may
// make. The mapping of the wire rows lives in page/sync.
import { execute, executeBatch, insertRowsInChunks, jsonRowsInsertStatements, select, type SqlStatement, type SqlValue } from './db';
import { forgetNextDuePrice, scheduledPriceStatements, type ScheduledPrice } from './scheduled-prices';

/** The columns a pull writes, in the order of `PulledProductRow`; `updated_at` is set by the statement. */
export const PULLED_PRODUCT_COLUMNS = [
  'id', 'ean', 'internal_code', 'description', 'short_name', 'category_id', 'category_name', 'brand_id',
  'brand_name', 'presentation', 'tax_type', 'pmvp', 'requires_recipe', 'is_controlled', 'is_antibiotic',
  'unit_of_measure', 'is_active', 'current_price_usd', 'active_ingredients', 'therapeutic_uses', 'atc_code',
  'total_stock', 'sells_fractioned', 'units_per_package', 'product_type', 'search_text', 'is_chronic_use',
  'daily_dose', 'sells_without_scan',
] as const;

/** One value per column of `PULLED_PRODUCT_COLUMNS`, in that order. */
export type PulledProductRow = readonly SqlValue[];

export interface PulledBarcode {
  id: string;
  productId: string;
  barcode: string;
  isPrimary: boolean;
}

/** The most barcode rows in one statement (one JSON value whatever the count). */
const BARCODES_PER_STATEMENT = 2000;
/** Ids per DELETE of products a full pull did not receive. */
const IDS_PER_DELETE = 400;

// An upsert, never INSERT OR REPLACE: replacing would delete the row first and take its
// lots and barcodes with it through the cascading foreign keys.
const UPSERT_PRODUCTS = {
  into: `INSERT INTO products (${PULLED_PRODUCT_COLUMNS.join(', ')}, updated_at)`,
  extra: ["datetime('now')"],
  suffix: `ON CONFLICT(id) DO UPDATE SET ${PULLED_PRODUCT_COLUMNS.filter((c) => c !== 'id')
    .map((c) => `${c} = excluded.${c}`).join(', ')}, updated_at = excluded.updated_at`,
};

/** Upserts by id, `rowsPerStatement` rows a statement as one JSON value. */
function upsertStatements(rows: readonly PulledProductRow[], rowsPerStatement: number): SqlStatement[] {
  return jsonRowsInsertStatements(UPSERT_PRODUCTS.into, rows, rowsPerStatement, UPSERT_PRODUCTS);
}

/** The barcodes of `productIds` become exactly `barcodes`: one DELETE, then the inserts. */
function barcodeStatements(productIds: readonly string[], barcodes: readonly PulledBarcode[]): SqlStatement[] {
  if (!productIds.length) return [];
  return [
    { query: 'DELETE FROM product_barcodes WHERE product_id IN (SELECT value FROM json_each(?))', values: [JSON.stringify(productIds)] },
    // OR REPLACE: a barcode id the back end moved from another product follows it here.
    ...jsonRowsInsertStatements('INSERT OR REPLACE INTO product_barcodes (id, product_id, barcode, is_primary)',
      barcodes.map((b) => [b.id, b.productId, b.barcode, b.isPrimary ? 1 : 0]), BARCODES_PER_STATEMENT),
  ];
}

export interface PulledPage {
  products: readonly PulledProductRow[];
  /** The page's product ids: their scheduled prices and barcodes become the page's. */
  productIds: readonly string[];
  prices: readonly ScheduledPrice[];
  barcodes: readonly PulledBarcode[];
}

/**
 * A pulled page's statements: its products (`productsPerStatement` a statement), then
 * their scheduled prices and barcodes. Made ready ahead of the write (the pull prepares
 * the next page while the one before is written).
 */
export function pulledPageStatements(page: PulledPage, productsPerStatement: number): SqlStatement[] {
  return [
    ...upsertStatements(page.products, productsPerStatement),
    ...scheduledPriceStatements(page.productIds, page.prices),
    ...barcodeStatements(page.productIds, page.barcodes),
  ];
}

/** A page's statements in one batch: one bridge call and one commit, and a failure writes none of it. */
export async function writePulledStatements(statements: readonly SqlStatement[]): Promise<void> {
  await executeBatch(statements);
  await forgetNextDuePrice();
}

/** A pulled page in one batch (see `pulledPageStatements`). */
export async function writePulledPage(page: PulledPage, productsPerStatement: number): Promise<void> {
  await writePulledStatements(pulledPageStatements(page, productsPerStatement));
}

/** Deletes every product whose id is not in `kept` (their lots and barcodes go with them); answers how many. */
export async function deleteProductsNotIn(kept: ReadonlySet<string>): Promise<number> {
  const local = await select<{ id: string }>('SELECT id FROM products');
  const gone = local.map((r) => r.id).filter((id) => !kept.has(id));
  for (let start = 0; start < gone.length; start += IDS_PER_DELETE) {
    await execute('DELETE FROM products WHERE id IN (SELECT value FROM json_each(?))',
      [JSON.stringify(gone.slice(start, start + IDS_PER_DELETE))]);
  }
  return gone.length;
}

export interface PulledLocation {
  productId: string;
  codes: readonly string[];
  habitual: string | null;
}

/** The branch's shelf locations become `entries` (a DELETE, then the inserts). */
export async function replaceBranchLocations(branchId: string, entries: readonly PulledLocation[]): Promise<void> {
  await execute('DELETE FROM product_locations WHERE branch_id = ?', [branchId]);
  await insertRowsInChunks(
    'INSERT OR REPLACE INTO product_locations (product_id, branch_id, codes, habitual) VALUES', '(?, ?, ?, ?)',
    entries.map((e) => [e.productId, branchId, e.codes.join(','), e.habitual]));
}
