// The counter's reads of the local catalogue: search, barcode look-up, products by id,
// alternatives, regulated prices. Each is one query; stock, locations and barcodes of
// every row come from correlated subqueries, never from a query per product.
import { select, type SqlValue } from './db';
import { normalizeSearchText } from './search-text';

export interface LocalProductRow {
  id: string;
  ean: string | null;
  internal_code: string | null;
  description: string;
  short_name: string | null;
  category_id: string | null;
  category_name: string | null;
  brand_id: string | null;
  brand_name: string | null;
  presentation: string | null;
  tax_type: string;
  pmvp: number | null;
  requires_recipe: number;
  is_controlled: number;
  is_antibiotic: number;
  sells_fractioned: number;
  units_per_package: number | null;
  unit_of_measure: string;
  product_type: string | null;
  is_active: number;
  is_chronic_use: number;
  daily_dose: number | null;
  sells_without_scan: number;
  current_price_usd: number | null;
  active_ingredients: string | null;
  therapeutic_uses: string | null;
  atc_code: string | null;
  updated_at: string;
  /** Units in available lots of the branch (every branch without one); expiry not looked at. */
  total_stock: number;
  stock_other_branches: number;
  /** "habitual;code,code" or null; read with `parseLocationsText`. */
  ubicaciones: string | null;
  /** Primary barcode first, then in stored order. */
  barcodes_csv: string | null;
}

export interface LocalAlternativeRow extends LocalProductRow {
  match_type: 'ingredient' | 'therapeutic';
}

// Named, never p.*: the stored `total_stock` (the pull's figure) must not shadow the
// computed one under the same key.
const PRODUCT_COLUMNS = [
  'id', 'ean', 'internal_code', 'description', 'short_name', 'category_id', 'category_name',
  'brand_id', 'brand_name', 'presentation', 'tax_type', 'pmvp', 'requires_recipe', 'is_controlled',
  'is_antibiotic', 'sells_fractioned', 'units_per_package', 'unit_of_measure', 'product_type',
  'is_active', 'is_chronic_use', 'daily_dose', 'sells_without_scan', 'current_price_usd',
  'active_ingredients', 'therapeutic_uses', 'atc_code', 'updated_at',
].map((c) => `p.${c}`).join(', ');

// `a.branch` comes from `CROSS JOIN (SELECT ? AS branch) a`: one bound value, null = every branch.
const LOTS_OF_P = `FROM inventory_lots l WHERE l.product_id = p.id AND l.status = 'available' AND l.quantity_available > 0`;
const STOCK = `COALESCE((SELECT SUM(l.quantity_available) ${LOTS_OF_P} AND (a.branch IS NULL OR l.branch_id = a.branch)), 0)`;
const STOCK_ELSEWHERE = `CASE WHEN a.branch IS NULL THEN 0 ELSE COALESCE((SELECT SUM(l.quantity_available) ${LOTS_OF_P} AND l.branch_id <> a.branch), 0) END`;
const LOCATIONS = `(SELECT COALESCE(pl.habitual, '') || ';' || pl.codes FROM product_locations pl
  WHERE pl.product_id = p.id AND (a.branch IS NULL OR pl.branch_id = a.branch) LIMIT 1)`;
const BARCODES = `(SELECT group_concat(b.barcode, ',') FROM (SELECT barcode FROM product_barcodes
  WHERE product_id = p.id ORDER BY is_primary DESC, rowid) b)`;
const IN_STOCK = `(p.product_type = 'service' OR EXISTS (SELECT 1 ${LOTS_OF_P} AND (a.branch IS NULL OR l.branch_id = a.branch)))`;
// Same truth as `total_stock > 0` (only lots above 0 are summed), but stops at the first lot.
const HAS_STOCK = `EXISTS (SELECT 1 ${LOTS_OF_P} AND (a.branch IS NULL OR l.branch_id = a.branch))`;

export function counterColumns(withOtherBranches = false, extraColumns = ''): string {
  return `${PRODUCT_COLUMNS}, ${STOCK} AS total_stock,
    ${withOtherBranches ? STOCK_ELSEWHERE : '0'} AS stock_other_branches,
    ${LOCATIONS} AS ubicaciones, ${BARCODES} AS barcodes_csv${extraColumns}`;
}

function counterRowSelect(withOtherBranches = false, extraColumns = ''): string {
  return `SELECT ${counterColumns(withOtherBranches, extraColumns)}
  FROM products p CROSS JOIN (SELECT ? AS branch) a`;
}

/** LIKE wildcards mean something the trigram index cannot answer; under 3 characters there is no trigram. */
function trigramPhrase(normalised: string): string | null {
  if ([...normalised].length < 3 || /[%_]/.test(normalised)) return null;
  return `"${normalised.replace(/"/g, '""')}"`;
}

export interface ParsedLocations {
  habitual: string | null;
  codigos: string[];
}

/** "A1;A1,B2" -> habitual A1, codes [A1, B2]; without ";" there is no usual location. Null when no codes. */
export function parseLocationsText(text: string | null | undefined): ParsedLocations | null {
  if (!text) return null;
  const cut = text.indexOf(';');
  const habitual = cut >= 0 ? text.slice(0, cut).trim() || null : null;
  const codigos = (cut >= 0 ? text.slice(cut + 1) : text).split(',').map((c) => c.trim()).filter(Boolean);
  return codigos.length ? { habitual, codigos } : null;
}

/**
 * One statement in two steps: every match is ranked on narrow keys (and counted), then
 * only the rows kept get their stock, locations and barcodes. A typed search takes its
 * candidates from the trigram indexes `products_search` and `product_barcodes_search` (and
 * the rows without search text) and keeps only those the LIKE conditions admit, so the
 * result is the full scan's.
 */
export async function searchLocalProducts(
  search?: string | null,
  branchId?: string | null,
  limit = 30,
): Promise<{ data: LocalProductRow[]; total: number }> {
  const query = (search ?? '').trim();
  const branch = branchId ?? null;
  let ranking: { inStock: string; prefix: string; where: string; values: SqlValue[] };
  if (!query) {
    ranking = {
      inStock: '0', prefix: '0',
      where: `p.is_active = 1 AND p.current_price_usd IS NOT NULL AND ${IN_STOCK}`,
      values: [],
    };
  } else {
    const normalised = normalizeSearchText(query);
    const contains = `%${normalised}%`;
    const raw = `%${query}%`;
    const phrase = trigramPhrase(normalised);
    const textArm = phrase
      ? 'SELECT rowid FROM products_search WHERE products_search MATCH ?'
      : 'SELECT rowid FROM products WHERE search_text LIKE ?';
    const barcodePhrase = trigramPhrase(query);
    const barcodeArm = barcodePhrase
      ? 'SELECT product_id FROM product_barcodes WHERE rowid IN (SELECT rowid FROM product_barcodes_search WHERE product_barcodes_search MATCH ?)'
      : 'SELECT product_id FROM product_barcodes WHERE barcode LIKE ?';
    ranking = {
      inStock: HAS_STOCK,
      prefix: '(p.search_text LIKE ?)',
      where: `p.rowid IN (${textArm}
          UNION SELECT rowid FROM products WHERE search_text IS NULL AND (description LIKE ? OR short_name LIKE ?
            OR internal_code LIKE ? OR brand_name LIKE ? OR active_ingredients LIKE ? OR therapeutic_uses LIKE ?)
          UNION SELECT p2.rowid FROM products p2 WHERE p2.id IN (${barcodeArm}))
        AND p.is_active = 1 AND (p.search_text LIKE ?
          OR (p.search_text IS NULL AND (p.description LIKE ? OR p.short_name LIKE ? OR p.internal_code LIKE ?
            OR p.brand_name LIKE ? OR p.active_ingredients LIKE ? OR p.therapeutic_uses LIKE ?))
          OR EXISTS (SELECT 1 FROM product_barcodes b WHERE b.product_id = p.id AND b.barcode LIKE ?))`,
      values: [`${normalised}%`, phrase ?? contains, raw, raw, raw, raw, raw, raw, barcodePhrase ?? raw,
        contains, raw, raw, raw, raw, raw, raw, raw],
    };
  }
  // Bound in text order: the branch, the prefix test of the ranking's column list, the
  // conditions, the limit. rowid breaks ties so both steps agree on the order. The matches
  // are written once, then counted and ranked from there: a COUNT(*) OVER () in the ranking
  // took 40 to 65 % of the statement when a short prefix matched thousands of products.
  const rows = await select<LocalProductRow & { match_total: number }>(
    `WITH a AS MATERIALIZED (SELECT ? AS branch),
     matches AS MATERIALIZED (
       SELECT p.rowid AS rid, ${ranking.inStock} AS in_stock, ${ranking.prefix} AS prefix, p.description AS description
       FROM products p CROSS JOIN a
       WHERE ${ranking.where}),
     ranked AS (
       SELECT rid, in_stock, prefix, description, (SELECT COUNT(*) FROM matches) AS match_total
       FROM matches
       ORDER BY in_stock DESC, prefix DESC, description, rid LIMIT ?)
     SELECT ${counterColumns(Boolean(branchId), ', r.match_total AS match_total')}
     FROM ranked r JOIN products p ON p.rowid = r.rid CROSS JOIN a
     ORDER BY r.in_stock DESC, r.prefix DESC, r.description, r.rid`,
    [branch, ...ranking.values, limit],
  );
  const total = rows[0]?.match_total ?? 0;
  return { data: rows.map(({ match_total: _ignored, ...row }) => row), total };
}

/** Active counter rows of those ids, in no set order. */
export async function findLocalProductsByIds(ids: readonly string[], branchId?: string | null): Promise<LocalProductRow[]> {
  if (!ids.length) return [];
  return select<LocalProductRow>(
    `${counterRowSelect()} WHERE p.is_active = 1 AND p.id IN (SELECT value FROM json_each(?))`,
    [branchId ?? null, JSON.stringify(ids)],
  );
}

/** The rowid of the active product with a code (bound twice, trimmed), as `findLocalProductByBarcode` picks it. */
export const ROWID_OF_CODE = `(SELECT rid FROM (
       SELECT p2.rowid AS rid, 0 AS by_code FROM product_barcodes b JOIN products p2 ON p2.id = b.product_id
         WHERE b.barcode = ? AND p2.is_active = 1
       UNION ALL
       SELECT rowid, 1 FROM products WHERE internal_code = ? COLLATE NOCASE AND +is_active = 1)
     ORDER BY by_code, rid LIMIT 1)`;

/**
 * The active product with this barcode, else with this internal code in any letter case
 * (ASCII letters, as UPPER() folds them). Both arms go through an index; among several
 * products with the code the first stored wins. The "+" keeps the planner off the partial
 * index of active products, which it otherwise prefers and walks whole (30 ms at 100,000).
 */
export async function findLocalProductByBarcode(code: string, branchId?: string | null): Promise<LocalProductRow | null> {
  const wanted = code.trim();
  if (!wanted) return null;
  const [row] = await select<LocalProductRow>(
    `${counterRowSelect()} WHERE p.rowid = ${ROWID_OF_CODE}`,
    [branchId ?? null, wanted, wanted],
  );
  return row ?? null;
}

/** Id -> description; empty for no ids. */
export async function findLocalProductNamesByIds(ids: readonly string[]): Promise<Record<string, string>> {
  if (!ids.length) return {};
  const rows = await select<{ id: string; description: string }>(
    'SELECT id, description FROM products WHERE id IN (SELECT value FROM json_each(?))',
    [JSON.stringify(ids)],
  );
  return Object.fromEntries(rows.map((r) => [r.id, r.description]));
}

/** Regulated maximum prices (dollars) of the ids that have one above 0. */
export async function pmvpLocalDe(ids: readonly string[]): Promise<Map<string, number>> {
  if (!ids.length) return new Map();
  const rows = await select<{ id: string; pmvp: number }>(
    'SELECT id, pmvp FROM products WHERE id IN (SELECT DISTINCT value FROM json_each(?)) AND pmvp > 0',
    [JSON.stringify(ids)],
  );
  return new Map(rows.map((r) => [r.id, r.pmvp]));
}

/**
 * Priced, in-stock products that can replace this one: same ATC code or ingredients
 * ("ingredient") before the same first therapeutic use ("therapeutic"), cheapest
 * first. A prescription product is never replaced by use alone.
 */
export async function findLocalAlternatives(
  productId: string,
  branchId?: string | null,
  limit = 20,
): Promise<LocalAlternativeRow[]> {
  const [product] = await select<{
    atc_code: string | null; active_ingredients: string | null; therapeutic_uses: string | null; requires_recipe: number;
  }>('SELECT atc_code, active_ingredients, therapeutic_uses, requires_recipe FROM products WHERE id = ?', [productId]);
  if (!product) return [];
  const atc = product.atc_code?.trim() || null;
  const ingredients = product.active_ingredients?.trim() || null;
  const firstUse = product.therapeutic_uses?.split(' | ')[0]?.trim() || null;
  if (!atc && !ingredients && !firstUse) return [];
  const usePattern = firstUse && !product.requires_recipe ? `%${firstUse}%` : null;
  const sameIngredient = '((? IS NOT NULL AND p.atc_code = ?) OR (? IS NOT NULL AND p.active_ingredients = ?))';
  return select<LocalAlternativeRow>(
    `${counterRowSelect(false, `, CASE WHEN ${sameIngredient} THEN 'ingredient' ELSE 'therapeutic' END AS match_type`)}
     WHERE p.id <> ? AND p.is_active = 1 AND p.current_price_usd IS NOT NULL
       AND EXISTS (SELECT 1 ${LOTS_OF_P} AND (a.branch IS NULL OR l.branch_id = a.branch))
       AND (${sameIngredient} OR (? IS NOT NULL AND p.therapeutic_uses LIKE ?))
     ORDER BY match_type = 'ingredient' DESC, p.current_price_usd ASC LIMIT ?`,
    // Bound in text order: the match_type CASE in the column list comes before the branch.
    [atc, atc, ingredients, ingredients, branchId ?? null, productId, atc, atc, ingredients, ingredients,
      usePattern, usePattern, limit],
  );
}

export interface LocalProductPrice {
  current_price_usd: number | null;
  pmvp: number | null;
  tax_type: string | null;
}

/** The price columns of one product, active or not; null when the till does not hold it. */
export async function findLocalProductPrice(productId: string): Promise<LocalProductPrice | null> {
  const [row] = await select<LocalProductPrice>(
    'SELECT current_price_usd, pmvp, tax_type FROM products WHERE id = ?', [productId]);
  return row ?? null;
}

/** At most this many ids are bound (as one JSON text) per read of shelf locations. */
export const LOCATION_IDS_PER_READ = 500;

/** Product id -> location text ("habitual;codes", read with `parseLocationsText`) in the branch. */
export async function findLocalLocationTexts(ids: readonly string[], branchId: string): Promise<Map<string, string>> {
  const found = new Map<string, string>();
  for (let i = 0; i < ids.length; i += LOCATION_IDS_PER_READ) {
    const rows = await select<{ product_id: string; text: string }>(
      `SELECT product_id, COALESCE(habitual, '') || ';' || codes AS text FROM product_locations
       WHERE branch_id = ? AND product_id IN (SELECT value FROM json_each(?))`,
      [branchId, JSON.stringify(ids.slice(i, i + LOCATION_IDS_PER_READ))],
    );
    for (const row of rows) found.set(row.product_id, row.text);
  }
  return found;
}
