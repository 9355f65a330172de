// Prices that take effect later, already resolved for this branch, and the step that
// makes the due ones current. `effective_from` is stored as ISO UTC ("…Z") so the
// text comparison with the instant is a comparison of instants.
import { execute, executeBatch, getDb, jsonRowsInsertStatements, select, type SqlStatement } from './db';
import { toStoredInstant } from './server-instant';

export interface ScheduledPrice {
  productId: string;
  /** ISO instant, any zone. */
  desde: string;
  priceUsd: number;
}

// The counter applies due prices before every price it reads. Per database, the earliest
// instant left after the last run: before it nothing can be due, so no statement is sent.
// Saving prices forgets it; a write by other means is seen within RECHECK_MS.
const RECHECK_MS = 5_000;
/** Scheduled prices a statement: one JSON value whatever the count. */
const PRICES_PER_STATEMENT = 2000;
const NOTHING_SCHEDULED = '9999-12-31T23:59:59.999Z';
const nextDueByDb = new WeakMap<object, { at: string; checkedAt: number }>();

/**
 * The statements replacing the scheduled prices of `productIds` with `prices`: the new
 * rows first (2,000 a statement as one JSON value), then one DELETE of the old rows the list lacks. Every
 * instant is checked before any statement is made.
 */
export function scheduledPriceStatements(productIds: readonly string[], prices: readonly ScheduledPrice[]): SqlStatement[] {
  if (!productIds.length) return [];
  const rows = prices.map((p) => [p.productId, toStoredInstant(p.desde, 'precio programado'), p.priceUsd] as const);
  return [
    ...jsonRowsInsertStatements('INSERT OR REPLACE INTO scheduled_prices (product_id, effective_from, price_usd)', rows, PRICES_PER_STATEMENT),
    {
      query: `DELETE FROM scheduled_prices WHERE product_id IN (SELECT value FROM json_each(?))
       AND NOT EXISTS (SELECT 1 FROM json_each(?) k
         WHERE json_extract(k.value, '$[0]') = scheduled_prices.product_id
           AND json_extract(k.value, '$[1]') = scheduled_prices.effective_from)`,
      values: [JSON.stringify(productIds), JSON.stringify(rows.map(([id, from]) => [id, from]))],
    },
  ];
}

/** After scheduled prices were written by other means than `guardarPreciosProgramados`. */
export async function forgetNextDuePrice(): Promise<void> {
  nextDueByDb.delete(await getDb());
}

/** Replaces the scheduled prices of `productIds` with `prices`, all or nothing. */
export async function guardarPreciosProgramados(productIds: readonly string[], prices: readonly ScheduledPrice[]): Promise<void> {
  const statements = scheduledPriceStatements(productIds, prices);
  if (!statements.length) return;
  await executeBatch(statements);
  await forgetNextDuePrice();
}

/**
 * Sets each product with a due scheduled price to the latest one due, then (when any
 * changed) forgets the due rows. Returns the number of products changed; a second run
 * at the same instant changes nothing.
 */
export async function aplicarPreciosQueEntraronEnVigencia(at: Date = new Date()): Promise<number> {
  const instant = at.toISOString();
  const db = await getDb();
  const known = nextDueByDb.get(db);
  if (known && instant < known.at && Date.now() - known.checkedAt < RECHECK_MS) return 0;
  const { rowsAffected } = await execute(
    `UPDATE products SET current_price_usd = (
       SELECT s.price_usd FROM scheduled_prices s WHERE s.product_id = products.id AND s.effective_from <= ?
       ORDER BY s.effective_from DESC LIMIT 1), updated_at = datetime('now')
     WHERE id IN (SELECT product_id FROM scheduled_prices WHERE effective_from <= ?)`,
    [instant, instant],
  );
  if (rowsAffected > 0) await execute('DELETE FROM scheduled_prices WHERE effective_from <= ?', [instant]);
  const [next] = await select<{ at: string | null }>('SELECT MIN(effective_from) AS at FROM scheduled_prices');
  nextDueByDb.set(db, { at: next?.at ?? NOTHING_SCHEDULED, checkedAt: Date.now() });
  return rowsAffected;
}
