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

/**
 * The trigram index's query for a LIKE '%text%': every distinct trigram of the text, each a
 * quoted token, joined by AND. The index keeps no positions (detail=none), so this finds
 * the rows holding all the trigrams anywhere, a superset of the rows holding the text; the
 * search re-checks every candidate with LIKE. Null when the index cannot answer: LIKE
 * wildcards mean something it does not know, and under 3 characters there is no trigram.
 */
export function trigramQuery(normalised: string): string | null {
  const chars = [...normalised];
  if (chars.length < 3 || /[%_]/.test(normalised)) return null;
  const trigrams = new Set<string>();
  for (let i = 0; i + 3 <= chars.length; i++) trigrams.add(chars.slice(i, i + 3).join(''));
  return [...trigrams].map((t) => `"${t.replace(/"/g, '""')}"`).join(' AND ');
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

/** The head ranked in full holds this many rows per row asked (and at least HEAD_MIN). */
const HEAD_PER_ROW = 8;
const HEAD_MIN = 200;

/** SQL text with its bound values, in the order its `?` appear. */
interface Sql { sql: string; values: SqlValue[] }

/** Builds `Sql`: an interpolated `Sql` is inlined with its values, anything else is bound as `?`. */
function sql(strings: TemplateStringsArray, ...parts: (Sql | SqlValue)[]): Sql {
  let text = strings[0]!;
  const values: SqlValue[] = [];
  parts.forEach((part, i) => {
    if (part !== null && typeof part === 'object' && 'sql' in part) {
      text += part.sql;
      values.push(...part.values);
    } else {
      text += '?';
      values.push(part);
    }
    text += strings[i + 1]!;
  });
  return { sql: text, values };
}

const raw = (text: string): Sql => ({ sql: text, values: [] });

/** How a search's matches are read: their count, their first `head` by ranking keys, all of them. */
interface MatchReads {
  /** Common table expressions the others use, each ending in a comma (or nothing). */
  ctes: Sql;
  /** A scalar expression: the number of matches. */
  count: Sql;
  /** Rows (rid, prefix, description): the first `head` matches by prefix DESC, description, rid. */
  head: (head: number) => Sql;
  /** Rows (rid, prefix, description): every match. */
  all: Sql;
}

/**
 * A typed text's active matches, each once, as (rid, prefix, description):
 *
 * - by search text, from `product_search_keys` (narrow rows, one per product): through the
 *   trigram index when the text has trigrams and they pick out at most a third of the
 *   catalogue; else by reading the keys whole, cheaper than a look-up per row once most
 *   rows match. The way not taken is skipped (a CASE branch or a LIMIT of 0).
 * - rows without search text by their own columns, and products by a barcode, from
 *   `products` (candidates from the partial index and the barcodes' trigram index), less
 *   those the search text already matched.
 *
 * Every row is re-checked with the LIKE conditions, so the candidates may be a superset,
 * and the three sets are disjoint: each match is counted once.
 */
function typedMatches(query: string): MatchReads {
  const normalised = normalizeSearchText(query);
  const contains = `%${normalised}%`;
  const prefix = `${normalised}%`;
  const rawContains = `%${query}%`;
  const trigrams = trigramQuery(normalised);
  const keysWhere = sql`k.search_text LIKE ${contains} AND k.is_active = 1`;
  const keysIndexed = trigrams
    ? sql`${keysWhere} AND k.rid IN (SELECT rowid FROM products_search WHERE products_search MATCH ${trigrams})`
    : null;
  const keysRow = sql`SELECT k.rid, k.search_text LIKE ${prefix} AS prefix, k.description FROM product_search_keys k WHERE`;
  const ranking = raw('ORDER BY prefix DESC, description, rid');

  const barcodeTrigrams = trigramQuery(query);
  const barcodeArm = barcodeTrigrams
    ? sql`SELECT product_id FROM product_barcodes WHERE rowid IN (SELECT rowid FROM product_barcodes_search WHERE product_barcodes_search MATCH ${barcodeTrigrams})`
    : sql`SELECT product_id FROM product_barcodes WHERE barcode LIKE ${rawContains}`;
  const c = rawContains;
  const othersFrom = sql`FROM products p
       WHERE p.rowid IN (SELECT rowid FROM products WHERE search_text IS NULL AND (description LIKE ${c} OR short_name LIKE ${c}
            OR internal_code LIKE ${c} OR brand_name LIKE ${c} OR active_ingredients LIKE ${c} OR therapeutic_uses LIKE ${c})
          UNION SELECT p2.rowid FROM products p2 WHERE p2.id IN (${barcodeArm}))
        AND p.is_active = 1 AND NOT COALESCE(p.search_text LIKE ${contains}, 0)
        AND ((p.search_text IS NULL AND (p.description LIKE ${c} OR p.short_name LIKE ${c} OR p.internal_code LIKE ${c}
            OR p.brand_name LIKE ${c} OR p.active_ingredients LIKE ${c} OR p.therapeutic_uses LIKE ${c}))
          OR EXISTS (SELECT 1 FROM product_barcodes b WHERE b.product_id = p.id AND b.barcode LIKE ${c}))`;
  const othersRow = sql`SELECT p.rowid AS rid, p.search_text LIKE ${prefix} AS prefix, p.description ${othersFrom}`;

  // Broad: the text's trigrams are in more than a third of the catalogue (or it has none).
  const size = keysIndexed
    ? sql`SELECT 3 * (SELECT COUNT(*) FROM products_search WHERE products_search MATCH ${trigrams})
         > (SELECT COALESCE(MAX(rid), 0) FROM product_search_keys)`
    : raw('SELECT 1');
  const unless = (broad: boolean, n: number): Sql =>
    sql`(SELECT CASE WHEN ${raw(broad ? '' : 'NOT ')}broad THEN ${n} ELSE 0 END FROM size)`;
  // The rows matched otherwise than by search text are few (rows without it, barcodes
  // not already in the text) and written once. A narrow text's matches are few too:
  // written once, then counted and ranked from there. A broad text's are read twice where
  // they are (counted, then ranked): cheaper than writing most of the catalogue down.
  return {
    ctes: sql`size AS MATERIALIZED (${size} AS broad),
     others AS MATERIALIZED (${othersRow}),
     narrow AS MATERIALIZED (${keysRow} ${keysIndexed ?? keysWhere} LIMIT ${unless(false, -1)}),`,
    count: sql`((SELECT CASE WHEN broad THEN (SELECT COUNT(*) FROM product_search_keys k WHERE ${keysWhere})
         ELSE (SELECT COUNT(*) FROM narrow) END FROM size) + (SELECT COUNT(*) FROM others))`,
    head: (head) => sql`SELECT * FROM (SELECT * FROM narrow ${ranking} LIMIT ${head})
       UNION ALL SELECT * FROM (${keysRow} ${keysWhere} ${ranking} LIMIT ${unless(true, head)})
       UNION ALL SELECT * FROM (SELECT * FROM others ${ranking} LIMIT ${head})
       ${ranking} LIMIT ${head}`,
    all: sql`SELECT * FROM narrow
       UNION ALL SELECT * FROM (${keysRow} ${keysWhere} LIMIT ${unless(true, -1)})
       UNION ALL SELECT * FROM others`,
  };
}

/** Without a text: the priced products in stock (or services), written once, then read. */
function listedMatches(): MatchReads {
  return {
    ctes: raw(`listed AS MATERIALIZED (SELECT p.rowid AS rid, 0 AS prefix, p.description FROM products p CROSS JOIN a
       WHERE p.is_active = 1 AND p.current_price_usd IS NOT NULL AND ${IN_STOCK}),`),
    count: raw('(SELECT COUNT(*) FROM listed)'),
    head: (head) => sql`SELECT rid, prefix, description FROM listed ORDER BY description, rid LIMIT ${head}`,
    all: raw('SELECT rid, prefix, description FROM listed'),
  };
}

/**
 * The counter's search, in one statement: every match is counted, and ranked in stock
 * first, then search text starting with the text, then description, then rowid; only the
 * rows kept get their stock, locations and barcodes. Without a text: the priced products
 * in stock (or services), by description.
 */
export async function searchLocalProducts(
  search?: string | null,
  branchId?: string | null,
  limit = 30,
): Promise<{ data: LocalProductRow[]; total: number }> {
  const query = (search ?? '').trim();
  const matches = query ? typedMatches(query) : listedMatches();
  // Every listed product is in stock (or a service) when there is no text.
  const inStock = raw(query ? HAS_STOCK : '1');
  // The in-stock test (a look-up in the lots per product) is the dearest key, so it is
  // taken for the head alone: the first matches by (prefix, description, rowid). When the
  // head holds at least `limit` rows in stock, or every match, its first `limit` rows
  // ranked in full are the first of all the matches (an in-stock row outside the head comes
  // after every row of it); only otherwise is every match ranked. rowid breaks ties, so
  // the order is total and every step agrees on it.
  const head = Math.max(limit * HEAD_PER_ROW, HEAD_MIN);
  const statement = sql`WITH a AS MATERIALIZED (SELECT ${branchId ?? null} AS branch),
     ${matches.ctes}
     head AS MATERIALIZED (${matches.head(head)}),
     head_ranked AS MATERIALIZED (
       SELECT h.rid, ${inStock} AS in_stock, h.prefix, h.description
       FROM head h CROSS JOIN products p CROSS JOIN a WHERE p.rowid = h.rid),
     settled AS MATERIALIZED (
       SELECT total, total <= (SELECT COUNT(*) FROM head) OR (SELECT COUNT(*) FROM head_ranked WHERE in_stock) >= ${limit} AS by_head
       FROM (SELECT ${matches.count} AS total)),
     every_match AS MATERIALIZED (
       SELECT m.rid, ${inStock} AS in_stock, m.prefix, m.description
       FROM (${matches.all}) m CROSS JOIN products p CROSS JOIN a WHERE p.rowid = m.rid
       LIMIT (SELECT CASE WHEN by_head THEN 0 ELSE -1 END FROM settled)),
     ranked AS (
       SELECT rid, in_stock, prefix, description FROM head_ranked WHERE (SELECT by_head FROM settled)
       UNION ALL
       SELECT rid, in_stock, prefix, description FROM every_match
       ORDER BY in_stock DESC, prefix DESC, description, rid LIMIT ${limit})
     SELECT ${raw(counterColumns(Boolean(branchId), ', (SELECT total FROM settled) AS match_total'))}
     FROM ranked r CROSS JOIN products p CROSS JOIN a WHERE p.rowid = r.rid
     ORDER BY r.in_stock DESC, r.prefix DESC, r.description, r.rid`;
  const rows = await select<LocalProductRow & { match_total: number }>(statement.sql, statement.values);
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
