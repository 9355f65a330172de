// Prices that take effect later, already resolved for this branch, and the step that
// makes the due ones current. `effective_from` is stored as ISO UTC ("…Z") so the
// text comparison with the instant is a comparison of instants.
import { execute, insertRowsInChunks } from './db';
import { toStoredInstant } from './server-instant';

export interface ScheduledPrice {
  productId: string;
  /** ISO instant, any zone. */
  desde: string;
  priceUsd: number;
}

/**
 * Replaces the scheduled prices of `productIds` with `prices`: the new rows go in
 * first (300 a statement), then one DELETE of the old rows the list lacks, so a
 * failure never leaves a product with fewer prices than before.
 */
export async function guardarPreciosProgramados(productIds: readonly string[], prices: readonly ScheduledPrice[]): Promise<void> {
  if (!productIds.length) return;
  // Every instant is checked before anything is written.
  const rows = prices.map((p) => [p.productId, toStoredInstant(p.desde, 'precio programado'), p.priceUsd] as const);
  await insertRowsInChunks('INSERT OR REPLACE INTO scheduled_prices (product_id, effective_from, price_usd) VALUES', '(?, ?, ?)', rows);
  await execute(
    `DELETE FROM scheduled_prices WHERE product_id IN (SELECT value FROM json_each(?))
       AND NOT EXISTS (SELECT 1 FROM json_each(?) k
         WHERE json_extract(k.value, '$[0]') = scheduled_prices.product_id
           AND json_extract(k.value, '$[1]') = scheduled_prices.effective_from)`,
    [JSON.stringify(productIds), JSON.stringify(rows.map(([id, from]) => [id, from]))],
  );
}

/**
 * Sets each product with a due scheduled price to the latest one due, then (when any
 * changed) forgets the due rows. Returns the number of products changed; a second run
 * at the same instant changes nothing.
 */
export async function aplicarPreciosQueEntraronEnVigencia(at: Date = new Date()): Promise<number> {
  const instant = at.toISOString();
  const { rowsAffected } = await execute(
    `UPDATE products SET current_price_usd = (
       SELECT s.price_usd FROM scheduled_prices s WHERE s.product_id = products.id AND s.effective_from <= ?
       ORDER BY s.effective_from DESC LIMIT 1), updated_at = datetime('now')
     WHERE id IN (SELECT product_id FROM scheduled_prices WHERE effective_from <= ?)`,
    [instant, instant],
  );
  if (rowsAffected > 0) await execute('DELETE FROM scheduled_prices WHERE effective_from <= ?', [instant]);
  return rowsAffected;
}
