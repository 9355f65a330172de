// The counter's scan in one statement: the product of a scanned code with its counter
// columns, its sellable lots in the branch (first expiry first) and the promotions in force
// for it, so a scan costs one round trip over the bridge instead of one for the product and
// one more for its price, lots and promotions. Lots and promotions travel as JSON arrays.
import { todayInCaracas } from '../model/caracas-date';
import { counterColumns, ROWID_OF_CODE, type LocalProductRow } from './catalogue';
import { select } from './db';
import { FEFO_ORDER, SELLABLE_LOTS, type LocalLotRow } from './lots';
import { PROMOTION_JSON_OBJECT, PROMOTIONS_IN_FORCE_CTES, type LocalPromotionRow } from './promotions';

export interface ScannedItemRead {
  product: LocalProductRow;
  /** The branch's sellable lots, first expiry first; none without a branch. */
  lots: LocalLotRow[];
  /** In force at the instant for the product in the branch, in priority order; the schedule is not yet decided. */
  promotions: LocalPromotionRow[];
}

const LOT_COLUMNS = ['id', 'product_id', 'branch_id', 'lot_number', 'expiration_date', 'quantity_available', 'sale_price',
  'status', 'expiry_signal'] as const;

type Ordered = { seq: number };

function orderedList<T>(json: string | null, what: string): T[] {
  if (!json) return [];
  const list: unknown = JSON.parse(json);
  if (!Array.isArray(list)) throw new Error(`Lectura del escaneo: ${what} ilegibles.`);
  return (list as (T & Ordered)[]).sort((x, y) => x.seq - y.seq).map(({ seq: _seq, ...rest }) => rest as unknown as T);
}

/**
 * The active product with the code (as `findLocalProductByBarcode` finds it), its lots and
 * its promotions in force at `at`, in one query; null when no active product has the code.
 */
export async function readScannedItem(code: string, branchId?: string | null, at: Date = new Date()): Promise<ScannedItemRead | null> {
  const wanted = code.trim();
  if (!wanted) return null;
  const instant = at.toISOString();
  const lotObject = `json_object(${LOT_COLUMNS.map((c) => `'${c}', ${c}`).join(', ')}, 'seq', row_number() OVER (ORDER BY ${FEFO_ORDER}))`;
  const [row] = await select<LocalProductRow & { lots_json: string | null; promotions_json: string | null }>(
    `WITH a AS MATERIALIZED (SELECT ? AS branch),
     hit AS MATERIALIZED (SELECT rowid AS rid, id, category_id, brand_id FROM products WHERE rowid = ${ROWID_OF_CODE}),
     item AS MATERIALIZED (SELECT hit.id AS product_id, a.branch AS branch_id, hit.category_id, hit.brand_id FROM hit, a),
     ${PROMOTIONS_IN_FORCE_CTES}
     SELECT ${counterColumns()},
       (SELECT json_group_array(json(lot)) FROM (SELECT ${lotObject} AS lot FROM inventory_lots
         WHERE product_id = p.id AND branch_id = a.branch AND ${SELLABLE_LOTS})) AS lots_json,
       (SELECT json_group_array(json(promo)) FROM (SELECT json_set(${PROMOTION_JSON_OBJECT}, '$.seq', ord) AS promo
         FROM promotions_in_force)) AS promotions_json
     FROM hit CROSS JOIN products p ON p.rowid = hit.rid CROSS JOIN a`,
    [branchId ?? null, wanted, wanted, instant, instant, todayInCaracas(at)],
  );
  if (!row) return null;
  const { lots_json: lotsJson, promotions_json: promotionsJson, ...product } = row;
  return {
    product,
    lots: orderedList<LocalLotRow>(lotsJson, 'lotes'),
    promotions: orderedList<LocalPromotionRow>(promotionsJson, 'promociones'),
  };
}
