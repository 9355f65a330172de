// Branch lots, first expiry first out: which lots a sale takes units from, and the one
// statement that subtracts them. Expiry is a calendar date decided in Caracas: a lot
// expiring on day D is sold all of day D at the counter and never after.
import { todayInCaracas } from '../model/caracas-date';
import { execute, executeBatch, select, type SqlStatement } from './db';

export interface LocalLotRow {
  id: string;
  product_id: string;
  branch_id: string;
  lot_number: string | null;
  expiration_date: string | null;
  quantity_available: number;
  sale_price: number | null;
  status: string;
  expiry_signal: string | null;
}

export interface LotPlanEntry {
  lotId: string;
  productId: string;
  quantity: number;
}

export interface SaleLine {
  productId: string;
  quantity: number;
  /** A supervisor allowed selling this line beyond the local stock. */
  quantityAuthorizedByUserId?: string | null;
}

/** What is left below this is rounding noise, not a shortage. */
const REMAINING_EPSILON = 0.0001;
const SHORTFALL_TOLERANCE = 0.001;

/** Lots a sale may take units from; binds the Caracas date of today. */
export const SELLABLE_LOTS = `status = 'available' AND quantity_available > 0
  AND (expiration_date IS NULL OR substr(expiration_date, 1, 10) >= ?)`;
export const FEFO_ORDER = 'expiration_date IS NULL, expiration_date, rowid';

export async function findLocalLotsFefo(productId: string, branchId: string, now: Date = new Date()): Promise<LocalLotRow[]> {
  return select<LocalLotRow>(
    `SELECT * FROM inventory_lots WHERE product_id = ? AND branch_id = ? AND ${SELLABLE_LOTS} ORDER BY ${FEFO_ORDER}`,
    [productId, branchId, todayInCaracas(now)],
  );
}

export async function getLocalStockTotal(productId: string, branchId: string, now: Date = new Date()): Promise<number> {
  const [row] = await select<{ total: number }>(
    `SELECT COALESCE(SUM(quantity_available), 0) AS total FROM inventory_lots
     WHERE product_id = ? AND branch_id = ? AND ${SELLABLE_LOTS}`,
    [productId, branchId, todayInCaracas(now)],
  );
  return row?.total ?? 0;
}

export async function restockLocalLot(lotId: string, quantity: number): Promise<void> {
  lotWrites += 1;
  await execute('UPDATE inventory_lots SET quantity_available = quantity_available + ? WHERE id = ?', [quantity, lotId]);
}

/** Puts units back into the lot that would be sold first; with no such lot nothing is written. */
export async function restockLocalProduct(productId: string, branchId: string, quantity: number, now: Date = new Date()): Promise<void> {
  const [first] = await findLocalLotsFefo(productId, branchId, now);
  if (first) await restockLocalLot(first.id, quantity);
}

const round3 = (n: number) => Number(n.toFixed(3));

let lotWrites = 0;

/**
 * How many times this page has written lot quantities (sales, returns, voids, pulls):
 * a lots answer read before the count last moved may be older than what is stored.
 */
export function localLotWrites(): number {
  return lotWrites;
}

/** Walks the lots in order; returns the entries and what could not be covered. */
function planFromLots(productId: string, quantity: number, lots: readonly LocalLotRow[]): { entries: LotPlanEntry[]; missing: number } {
  const entries: LotPlanEntry[] = [];
  let remaining = quantity;
  for (const lot of lots) {
    if (remaining <= REMAINING_EPSILON) break;
    if (!(lot.quantity_available > 0)) continue;
    const take = Math.min(remaining, lot.quantity_available);
    entries.push({ lotId: lot.id, productId, quantity: take });
    // Nine decimals keep 2.5 - 1 - 1.5 at 0 rather than a binary remainder.
    remaining = Number((remaining - take).toFixed(9));
  }
  return { entries, missing: remaining };
}

/**
 * The lot plan of a whole sale: quantities summed by product, services dropped,
 * every product's sellable lots read in one query. An uncovered shortfall refuses
 * the sale (nothing is written by planning) unless allowed or authorised.
 */
export async function planLocalSaleLots(
  lines: readonly SaleLine[],
  branchId: string,
  options: { allowShortfall?: boolean; now?: Date } = {},
): Promise<LotPlanEntry[]> {
  const wanted = new Map<string, number>();
  const authorised = new Set<string>();
  for (const line of lines) {
    wanted.set(line.productId, (wanted.get(line.productId) ?? 0) + line.quantity);
    if (line.quantityAuthorizedByUserId) authorised.add(line.productId);
  }
  if (!wanted.size) return [];
  const ids = JSON.stringify([...wanted.keys()]);

  const products = new Map<string, { description: string; product_type: string | null }>();
  try {
    const rows = await select<{ id: string; description: string; product_type: string | null }>(
      'SELECT id, description, product_type FROM products WHERE id IN (SELECT value FROM json_each(?))', [ids]);
    for (const row of rows) products.set(row.id, row);
  } catch (error) {
    // Without the service list every product is planned; a service then shows as a shortfall.
    console.warn('[stock] no se pudo leer qué productos son servicios:', error instanceof Error ? error.message : error);
  }

  const lots = await select<LocalLotRow>(
    `SELECT * FROM inventory_lots WHERE product_id IN (SELECT value FROM json_each(?)) AND branch_id = ?
       AND ${SELLABLE_LOTS} ORDER BY product_id, ${FEFO_ORDER}`,
    [ids, branchId, todayInCaracas(options.now ?? new Date())],
  );
  const lotsByProduct = new Map<string, LocalLotRow[]>();
  for (const lot of lots) lotsByProduct.set(lot.product_id, [...(lotsByProduct.get(lot.product_id) ?? []), lot]);

  const plan: LotPlanEntry[] = [];
  for (const [productId, quantity] of wanted) {
    if (products.get(productId)?.product_type === 'service') continue;
    const { entries, missing } = planFromLots(productId, quantity, lotsByProduct.get(productId) ?? []);
    if (missing > SHORTFALL_TOLERANCE) {
      if (!options.allowShortfall && !authorised.has(productId)) {
        const name = products.get(productId)?.description ?? 'un producto de la venta';
        throw new Error(`Sin stock suficiente de «${name}»: faltan ${round3(missing)} unidades en esta sucursal.`);
      }
      console.warn(`[stock] se despacharon ${round3(missing)} unidades de ${productId} sin lote local que las respalde; el conteo real lo reconcilia el backend.`);
    }
    plan.push(...entries);
  }
  return plan;
}

/** Subtracts the whole plan in one UPDATE: two bound values whatever its length. */
export async function applyLotPlan(plan: readonly LotPlanEntry[]): Promise<void> {
  if (!plan.length) return;
  lotWrites += 1;
  const json = JSON.stringify(plan.map((e) => ({ lotId: e.lotId, quantity: e.quantity })));
  const result = await execute(
    `UPDATE inventory_lots SET quantity_available = quantity_available - COALESCE((
       SELECT SUM(json_extract(j.value, '$.quantity')) FROM json_each(?) j
       WHERE json_extract(j.value, '$.lotId') = inventory_lots.id), 0)
     WHERE id IN (SELECT json_extract(value, '$.lotId') FROM json_each(?))`,
    [json, json],
  );
  const planned = new Set(plan.map((e) => e.lotId)).size;
  if (result.rowsAffected !== planned) {
    console.warn(`[stock] el consumo tocó ${result.rowsAffected} lotes de ${planned} planificados`);
  }
}

/** One product, no shortfall allowed: plans, subtracts, returns the plan. */
export async function consumeLocalLotsFefo(productId: string, branchId: string, quantity: number, now: Date = new Date()): Promise<LotPlanEntry[]> {
  const { entries, missing } = planFromLots(productId, quantity, await findLocalLotsFefo(productId, branchId, now));
  if (missing > SHORTFALL_TOLERANCE) {
    throw new Error(`Sin stock suficiente: faltan ${round3(missing)} unidades en esta sucursal.`);
  }
  await applyLotPlan(entries);
  return entries;
}

const PULLED_LOT_COLUMNS = ['id', 'product_id', 'branch_id', 'lot_number', 'expiration_date', 'quantity_available',
  'sale_price', 'status', 'expiry_signal'] as const;
/**
 * Lots per INSERT. They travel as one JSON value (one bound value a statement), so a
 * branch's 150,000 lots take some 75 statements rather than 1,500.
 */
export const LOTS_PER_STATEMENT = 2000;
/** Product ids per DELETE of a changed product's lots. */
const PRODUCTS_PER_DELETE = 500;

const PULLED_LOT_PICKS = PULLED_LOT_COLUMNS.map((_, i) => `json_extract(j.value, '$[${i}]')`).join(', ');

/** A lots answer as the statements that store it, made ready before the write. */
export interface PreparedLots {
  statements: SqlStatement[];
  /** The DELETEs leading `statements`. */
  deletes: number;
  lots: number;
}

/**
 * The statements by which the pulled lots of a branch replace its stored ones: all of the
 * branch's lots (`productIds` null) or those of `productIds` are deleted, then `lots` (made
 * rows by `toRow`) go in, leaving out every lot naming a product this till does not hold
 * (it would break the foreign key and with it the whole batch, and every later pull of the
 * answer). `between` runs after each statement's rows are made: a caller preparing while
 * the page works lets it breathe there.
 */
export async function preparePulledLots<T>(
  branchId: string,
  productIds: readonly string[] | null,
  lots: readonly T[],
  toRow: (lot: T) => LocalLotRow,
  between: () => Promise<void> = async () => undefined,
): Promise<PreparedLots> {
  const statements: SqlStatement[] = [];
  if (productIds === null) {
    statements.push({ query: 'DELETE FROM inventory_lots WHERE branch_id = ?', values: [branchId] });
  }
  for (let start = 0; productIds && start < productIds.length; start += PRODUCTS_PER_DELETE) {
    statements.push({
      query: 'DELETE FROM inventory_lots WHERE branch_id = ? AND product_id IN (SELECT value FROM json_each(?))',
      values: [branchId, JSON.stringify(productIds.slice(start, start + PRODUCTS_PER_DELETE))],
    });
  }
  const deletes = statements.length;
  for (let start = 0; start < lots.length; start += LOTS_PER_STATEMENT) {
    const slice = lots.slice(start, start + LOTS_PER_STATEMENT).map((lot) => {
      const row = toRow(lot);
      return PULLED_LOT_COLUMNS.map((c) => row[c]);
    });
    statements.push({
      query: `INSERT OR REPLACE INTO inventory_lots (${PULLED_LOT_COLUMNS.join(', ')})
       SELECT ${PULLED_LOT_PICKS} FROM json_each(?) j WHERE json_extract(j.value, '$[1]') IN (SELECT id FROM products)`,
      values: [JSON.stringify(slice)],
    });
    await between();
  }
  return { statements, deletes, lots: lots.length };
}

/**
 * Prepared lots stored in one batch; answers how many were stored and how many left out
 * (of products this till does not hold). A failure leaves the stored lots as they were.
 */
export async function storePulledLots(prepared: PreparedLots): Promise<{ stored: number; skipped: number }> {
  lotWrites += 1;
  const answers = await executeBatch(prepared.statements);
  const stored = answers.slice(prepared.deletes).reduce((sum, a) => sum + a.rowsAffected, 0);
  return { stored, skipped: prepared.lots - stored };
}

/** The pulled lots of a branch replace its stored ones in one batch (`preparePulledLots`, then `storePulledLots`). */
export async function replacePulledLots(
  branchId: string,
  productIds: readonly string[] | null,
  lots: readonly LocalLotRow[],
): Promise<{ stored: number; skipped: number }> {
  return storePulledLots(await preparePulledLots(branchId, productIds, lots, (lot) => lot));
}
