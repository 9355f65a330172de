// The promotion mirror and engine: which promotions are in force for a product in this
// branch at an instant, what each is worth on a line, and how they combine under the
// line's cap. Windows are stored as ISO UTC ("…Z") so text comparison is instant order.
import { roundUsd4 } from '../model/money';
import { execute, insertRowsInChunks, select, type SqlValue } from './db';
import { toStoredInstant, toStoredInstantOrNull } from './server-instant';

export type PromotionMode = 'SUMA' | 'FIJO' | 'EXCLUYE' | 'BASE';

export interface IncomingPromotionScope { id: string; scopeType: string; scopeId: string; categoryIds?: string[] | null }
export interface IncomingPromotion {
  id: string; name: string; description?: string | null; type: string; value?: unknown;
  buyQuantity?: number | null; getQuantity?: number | null; minQuantity?: unknown; maxUses?: number | null;
  usesCount?: unknown; priority?: number | null; stackable?: boolean | null;
  maxDiscountAmount?: number | null; maxDiscountPercent?: number | null;
  effectiveFrom: string; effectiveTo?: string | null; isActive?: boolean | null; discountMode?: string | null;
  daysOfWeek?: number[] | null; hourFrom?: string | null; hourTo?: string | null; scopes?: IncomingPromotionScope[] | null;
}

export interface LocalPromotionRow {
  id: string; name: string; description: string | null; type: string; value: number;
  buy_quantity: number | null; get_quantity: number | null; min_quantity: number; max_uses: number | null;
  uses_count: number; priority: number; stackable: number; effective_from: string; effective_to: string | null;
  is_active: number; max_discount_amount: number | null; max_discount_percent: number | null;
  discount_mode: string | null; days_of_week: string | null; hour_from: string | null; hour_to: string | null;
}

export interface PromotionResult {
  promotionId: string; promotionName: string; type: string; applicable: boolean; reason?: string;
  discountUsd: number; grossTotalUsd: number; finalTotalUsd: number; freeUnits?: number;
  stackable?: boolean; mode?: PromotionMode | null;
}

export interface LineCombination {
  chosen: PromotionResult[]; discountUsd: number; fraction: number; freeUnits: number; excluidaPor?: PromotionResult;
}

const num = (v: unknown, fallback: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const numOrNull = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

const PROMO_COLUMNS = ['id', 'name', 'description', 'type', 'value', 'buy_quantity', 'get_quantity', 'min_quantity',
  'max_uses', 'uses_count', 'priority', 'stackable', 'effective_from', 'effective_to', 'is_active',
  'max_discount_amount', 'max_discount_percent', 'discount_mode', 'days_of_week', 'hour_from', 'hour_to'] as const;

/**
 * Makes the mirror hold exactly `list`, never passing through a gap: (1) upsert the
 * promotions, new ones inactive; (2) upsert their scopes and drop stale ones; (3) one
 * UPDATE sets each listed promotion's active flag; (4) drop promotions not listed. An
 * interruption leaves old rows or inactive new ones, never a new promotion without its
 * scopes (which would apply to every product).
 */
export async function upsertLocalPromotions(list: readonly IncomingPromotion[]): Promise<void> {
  // Every instant is checked before anything is written.
  const rows: SqlValue[][] = list.map((p) => [
    p.id, p.name, p.description ?? null, p.type, num(p.value, 0), p.buyQuantity ?? null, p.getQuantity ?? null,
    num(p.minQuantity, 0) || 1, p.maxUses ?? null, num(p.usesCount, 0), p.priority ?? 0, p.stackable ? 1 : 0,
    toStoredInstant(p.effectiveFrom, `la promoción ${p.name}`), toStoredInstantOrNull(p.effectiveTo, `la promoción ${p.name}`),
    0, numOrNull(p.maxDiscountAmount), numOrNull(p.maxDiscountPercent), p.discountMode ?? null,
    p.daysOfWeek?.length ? JSON.stringify(p.daysOfWeek.map(Number)) : null, p.hourFrom ?? null, p.hourTo ?? null,
  ]);
  const updates = PROMO_COLUMNS.filter((c) => c !== 'id' && c !== 'is_active').map((c) => `${c} = excluded.${c}`);
  await insertRowsInChunks(
    `INSERT INTO promotions (${PROMO_COLUMNS.join(', ')}, updated_at) VALUES`,
    `(${PROMO_COLUMNS.map(() => '?').join(', ')}, datetime('now'))`,
    rows,
    `ON CONFLICT (id) DO UPDATE SET ${updates.join(', ')}, updated_at = excluded.updated_at`,
  );
  const scopes = list.flatMap((p) => (p.scopes ?? []).map((s) => [
    s.id, p.id, s.scopeType, s.scopeId, s.categoryIds?.length ? JSON.stringify(s.categoryIds) : null,
  ]));
  await insertRowsInChunks('INSERT OR REPLACE INTO promotion_scopes (id, promotion_id, scope_type, scope_id, category_ids) VALUES',
    '(?, ?, ?, ?, ?)', scopes);
  await execute('DELETE FROM promotion_scopes WHERE id NOT IN (SELECT value FROM json_each(?))', [JSON.stringify(scopes.map((s) => s[0]))]);
  const active = JSON.stringify(list.map((p) => [p.id, p.isActive === false ? 0 : 1]));
  await execute(
    `UPDATE promotions SET is_active = (SELECT json_extract(j.value, '$[1]') FROM json_each(?) j
       WHERE json_extract(j.value, '$[0]') = promotions.id)
     WHERE id IN (SELECT json_extract(value, '$[0]') FROM json_each(?))`,
    [active, active],
  );
  await execute('DELETE FROM promotions WHERE id NOT IN (SELECT value FROM json_each(?))', [JSON.stringify(list.map((p) => p.id))]);
}

export async function countLocalPromotions(): Promise<number> {
  const [row] = await select<{ n: number }>('SELECT COUNT(*) AS n FROM promotions WHERE is_active = 1');
  return row?.n ?? 0;
}

// ---- schedule: Caracas as a fixed 4 hours behind UTC (no daylight saving since 2016) ----
const CARACAS_OFFSET_MS = 4 * 3600 * 1000;
const HHMM = /^([01]\d|2[0-3]):([0-5]\d)$/;

function minutesOf(text: string | null): number | null {
  const m = text ? HHMM.exec(text) : null;
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

function parseList<T>(json: string | null): T[] {
  if (!json) return [];
  try {
    const v: unknown = JSON.parse(json);
    return Array.isArray(v) ? (v as T[]) : [];
  } catch {
    return [];
  }
}

/** Whether the promotion's days and hours admit the instant; a window crossing midnight belongs to the day it starts. */
export function scheduleAdmits(row: Pick<LocalPromotionRow, 'days_of_week' | 'hour_from' | 'hour_to'>, at: Date): boolean {
  const local = new Date(at.getTime() - CARACAS_OFFSET_MS);
  const isoDay = local.getUTCDay() || 7;
  const days = parseList<number>(row.days_of_week).map(Number);
  const dayOk = (d: number) => days.length === 0 || days.includes(d);
  const from = minutesOf(row.hour_from);
  const to = minutesOf(row.hour_to);
  if (from === null || to === null || from === to) return dayOk(isoDay);
  const m = local.getUTCHours() * 60 + local.getUTCMinutes();
  if (from < to) return from <= m && m < to && dayOk(isoDay);
  if (m >= from) return dayOk(isoDay);
  if (m < to) return dayOk(isoDay === 1 ? 7 : isoDay - 1);
  return false;
}

// Product scopes: when a promotion has any (`names_products`, kept by the schema's triggers),
// one must name the product, its category (or hold it in `category_ids`, a JSON array;
// unreadable text counts as none) or its brand. Branch scopes: when it has any, one must be
// the branch. Other scope types are ignored. The candidates are read through the scope index
// (the few promotions that name the item) plus those that name no product, never every
// promotion in its window; CROSS JOIN keeps the engine from walking the window's index instead,
// and walks the scopes from the item (one row, which a materialised item does not tell the planner).
// Ties of priority and start keep the order that index gave them (end, then insertion): the
// first promotion of a tie is the one a line shows.
const CANDIDATES = `
  SELECT item.product_id, s.promotion_id AS id FROM item CROSS JOIN promotion_scopes s
    WHERE s.scope_type = 'product' AND s.scope_id = item.product_id
  UNION SELECT item.product_id, s.promotion_id FROM item CROSS JOIN promotion_scopes s
    WHERE s.scope_type IN ('laboratory', 'brand') AND item.brand_id IS NOT NULL AND s.scope_id = item.brand_id
  UNION SELECT item.product_id, s.promotion_id FROM item CROSS JOIN promotion_scopes s
    WHERE s.scope_type = 'category' AND item.category_id IS NOT NULL AND (s.scope_id = item.category_id
      OR CASE WHEN json_valid(s.category_ids) THEN CASE WHEN json_type(s.category_ids) = 'array'
        THEN EXISTS (SELECT 1 FROM json_each(s.category_ids) c WHERE c.value = item.category_id) ELSE 0 END ELSE 0 END)
  UNION SELECT item.product_id, pr.id FROM item CROSS JOIN promotions pr WHERE pr.names_products = 0`;
const BRANCH_ADMITS = `
  (NOT EXISTS (SELECT 1 FROM promotion_scopes s WHERE s.promotion_id = pr.id AND s.scope_type = 'branch')
   OR EXISTS (SELECT 1 FROM promotion_scopes s WHERE s.promotion_id = pr.id AND s.scope_type = 'branch'
     AND s.scope_id = item.branch_id))`;

/**
 * The promotions in force at an instant for the CTE `item` (product_id, branch_id,
 * category_id, brand_id; one row per product, usually one), which the caller defines
 * before: two more CTEs (`candidates`, then `promotions_in_force`, its rows under the
 * item's `product_id` in priority order under the column `ord`, counted per product) and
 * two bound values, the instant twice. The Caracas schedule is left to `valuePromotions`.
 */
export const PROMOTIONS_IN_FORCE_CTES = `candidates AS MATERIALIZED (${CANDIDATES}),
  promotions_in_force AS MATERIALIZED (
    SELECT candidates.product_id AS product_id, ${PROMO_COLUMNS.map((c) => `pr.${c}`).join(', ')},
      row_number() OVER (PARTITION BY candidates.product_id
        ORDER BY pr.priority DESC, pr.effective_from ASC, pr.effective_to ASC, pr.rowid) AS ord
    FROM candidates CROSS JOIN promotions pr ON pr.id = candidates.id CROSS JOIN item ON item.product_id = candidates.product_id
    WHERE pr.is_active = 1 AND pr.effective_from <= ? AND (pr.effective_to IS NULL OR pr.effective_to > ?)
      AND (pr.max_uses IS NULL OR pr.uses_count < pr.max_uses) AND ${BRANCH_ADMITS})`;

/** A promotion row as JSON text in SQL (for reads that bring promotions beside other rows). */
export const PROMOTION_JSON_OBJECT = `json_object(${PROMO_COLUMNS.map((c) => `'${c}', ${c}`).join(', ')})`;

/** The rows (in force, in priority order) whose schedule admits the instant, each valued on the line. */
export function valuePromotions(
  rows: readonly LocalPromotionRow[], at: Date, priceUsd: number, quantity: number,
): PromotionResult[] {
  return rows
    .filter((p) => scheduleAdmits(p, at))
    .map((p) => ({
      ...calculateLocalPromotionDiscount(p, priceUsd, quantity),
      stackable: p.stackable === 1,
      mode: (p.discount_mode as PromotionMode | null) ?? null,
    }));
}

/**
 * Every promotion in force for the product in the branch at the instant, in priority
 * order, each valued on the line. One query: window, uses and scopes are decided in SQL
 * (a chain holds thousands of promotions and tens of thousands of scopes; none of them
 * crosses the bridge unless it applies); the Caracas schedule is decided here.
 */
export async function findApplicablePromotions(args: {
  productId: string; priceUsd: number; quantity: number; branchId?: string | null; at?: Date;
}): Promise<PromotionResult[]> {
  const at = args.at ?? new Date();
  const instant = at.toISOString();
  const promos = await select<LocalPromotionRow>(
    `WITH item AS MATERIALIZED (SELECT ? AS product_id, ? AS branch_id,
       (SELECT category_id FROM products WHERE id = ?) AS category_id, (SELECT brand_id FROM products WHERE id = ?) AS brand_id),
     ${PROMOTIONS_IN_FORCE_CTES}
     SELECT ${PROMO_COLUMNS.join(', ')} FROM promotions_in_force ORDER BY ord`,
    [args.productId, args.branchId ?? null, args.productId, args.productId, instant, instant]);
  return valuePromotions(promos, at, args.priceUsd, args.quantity);
}

export interface PromotionLine { productId: string; priceUsd: number; quantity: number }

/**
 * `findApplicablePromotions` for several lines of one branch in one query (one round trip
 * for a page of products): product id -> its promotions, each valued on its line; a
 * product with none is absent. Lines of the same product are valued on the last one.
 */
export async function findApplicablePromotionsForLines(
  lines: readonly PromotionLine[], branchId?: string | null, at: Date = new Date(),
): Promise<Map<string, PromotionResult[]>> {
  const found = new Map<string, PromotionResult[]>();
  if (!lines.length) return found;
  const instant = at.toISOString();
  const rows = await select<LocalPromotionRow & { product_id: string }>(
    `WITH item AS MATERIALIZED (SELECT j.value AS product_id, ? AS branch_id,
       (SELECT category_id FROM products WHERE id = j.value) AS category_id, (SELECT brand_id FROM products WHERE id = j.value) AS brand_id
       FROM (SELECT DISTINCT value FROM json_each(?)) j),
     ${PROMOTIONS_IN_FORCE_CTES}
     SELECT product_id, ${PROMO_COLUMNS.join(', ')} FROM promotions_in_force ORDER BY product_id, ord`,
    [branchId ?? null, JSON.stringify(lines.map((l) => l.productId)), instant, instant]);
  const byProduct = new Map<string, LocalPromotionRow[]>();
  for (const { product_id: productId, ...promo } of rows) {
    const list = byProduct.get(productId);
    if (list) list.push(promo);
    else byProduct.set(productId, [promo]);
  }
  for (const line of lines) {
    const promos = byProduct.get(line.productId);
    if (promos) found.set(line.productId, valuePromotions(promos, at, line.priceUsd, line.quantity));
  }
  return found;
}

export function calculateLocalPromotionDiscount(promo: LocalPromotionRow, price: number | null | undefined, quantity: number | null | undefined): PromotionResult {
  const base: PromotionResult = { promotionId: promo.id, promotionName: promo.name, type: promo.type, applicable: true,
    discountUsd: 0, grossTotalUsd: 0, finalTotalUsd: 0 };
  if (price == null || quantity == null || quantity <= 0) return base;
  const gross = roundUsd4(price * quantity);
  if (quantity < promo.min_quantity) {
    return { ...base, applicable: false, reason: `Cantidad mínima requerida: ${promo.min_quantity}`, grossTotalUsd: gross, finalTotalUsd: gross };
  }
  let discount = 0;
  let freeUnits: number | undefined;
  if (promo.type === 'percentage') discount = roundUsd4((gross * promo.value) / 100);
  else if (promo.type === 'fixed_amount') {
    if (!(price > promo.value)) {
      return { ...base, applicable: false, grossTotalUsd: gross, finalTotalUsd: gross,
        reason: `El descuento por unidad (USD ${promo.value.toFixed(2)}) no es menor que el precio (USD ${price.toFixed(2)})` };
    }
    discount = roundUsd4(promo.value * quantity);
  } else if (promo.type === 'buy_x_get_y') {
    const x = promo.buy_quantity ?? 0;
    const y = promo.get_quantity ?? 0;
    freeUnits = 0;
    if (x + y > 0) {
      freeUnits = Math.floor(quantity / (x + y)) * y;
      discount = roundUsd4(freeUnits * price);
    }
  }
  if (promo.max_discount_amount != null) discount = Math.min(discount, promo.max_discount_amount);
  if (promo.max_discount_percent != null) discount = Math.min(discount, roundUsd4((gross * promo.max_discount_percent) / 100));
  discount = Math.min(discount, gross);
  return { ...base, discountUsd: discount, grossTotalUsd: gross, finalTotalUsd: roundUsd4(gross - discount),
    ...(freeUnits !== undefined ? { freeUnits } : {}) };
}

export type CombineBase = (gross: number, promos: PromotionResult[]) => { chosen: PromotionResult[]; discountUsd: number; freeUnits: number };

const EMPTY: LineCombination = { chosen: [], discountUsd: 0, fraction: 0, freeUnits: 0 };

export function combineLinePromotions(args: {
  gross: number; lineCapPct: number | null; promos: readonly PromotionResult[]; combinarBase: CombineBase;
}): LineCombination {
  const { gross, lineCapPct } = args;
  if (!(gross > 0)) return { ...EMPTY };
  const cap = lineCapPct === null ? null : (lineCapPct / 100) * gross;
  const cut = (d: number) => (cap === null ? d : Math.min(d, cap));
  const finish = (chosen: PromotionResult[], discount: number, freeUnits: number): LineCombination => {
    const d = Math.min(Math.max(discount, 0), gross);
    return d > 0 ? { chosen, discountUsd: d, fraction: d / gross, freeUnits } : { ...EMPTY };
  };
  const usable = args.promos.filter((p) => p.applicable);
  const excluding = usable.find((p) => p.mode === 'EXCLUYE');
  if (excluding) return { ...EMPTY, excluidaPor: excluding };
  const fixed = usable.filter((p) => p.mode === 'FIJO' && p.discountUsd > 0);
  if (fixed.length) {
    const smallest = fixed.reduce((a, b) => (b.discountUsd < a.discountUsd ? b : a));
    return finish([smallest], cut(smallest.discountUsd), 0);
  }
  const ordinary = usable.filter((p) => p.mode == null || p.mode === 'BASE')
    .map((p) => (p.mode === 'BASE' ? { ...p, stackable: false } : p));
  const base = args.combinarBase(gross, ordinary);
  const sums = usable.filter((p) => p.mode === 'SUMA' && p.discountUsd > 0);
  if (!sums.length) return finish(base.chosen, base.discountUsd, base.freeUnits);
  // Free units are goods handed over: their value is never cut by the line cap.
  const free = Math.min(base.discountUsd,
    base.chosen.filter((p) => p.type === 'buy_x_get_y').reduce((s, p) => s + p.discountUsd, 0));
  const rest = cut(base.discountUsd - free + sums.reduce((s, p) => s + p.discountUsd, 0));
  return finish([...base.chosen, ...sums], free + rest, base.freeUnits);
}
