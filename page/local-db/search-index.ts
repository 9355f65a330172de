// The catalogue's trigram indexes (`products_search`, `product_barcodes_search`) filled once
// after a pull into an empty catalogue instead of row by row: while `search_index_pending`
// holds its row the triggers leave both indexes alone, the counter's search reads
// `search_text` and the barcodes directly, and the fill rebuilds both from the tables and
// clears the row in one transaction. A till closed half-way keeps the row; the next pull
// finishes the fill.
import { executeBatch, select } from './db';

/**
 * Sets the indexes aside when the catalogue is empty, or keeps them aside when an earlier
 * pull did and never finished; answers whether they are aside (the caller then owes a
 * `fillPendingSearchIndex`). One statement: nothing can slip between the test and the row.
 */
export async function setSearchIndexAsideIfEmpty(): Promise<boolean> {
  const [row] = await select<{ pending: number }>(
    `INSERT OR IGNORE INTO search_index_pending (id) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM products)
     RETURNING 1 AS pending`,
  );
  if (row) return true;
  return isSearchIndexPending();
}

export async function isSearchIndexPending(): Promise<boolean> {
  const [row] = await select<{ pending: number }>('SELECT EXISTS (SELECT 1 FROM search_index_pending) AS pending');
  return row?.pending === 1;
}

/**
 * Both indexes rebuilt from the tables and the pending row cleared, all in one batch: a
 * failure leaves the row (and the search on the tables) for the next pull. Nothing to do
 * when no fill is pending.
 */
export async function fillPendingSearchIndex(): Promise<void> {
  if (!(await isSearchIndexPending())) return;
  await executeBatch([
    // While aside the indexes received nothing: what they hold predates it (at most the
    // leftovers of rows deleted without their triggers).
    { query: 'DELETE FROM products_search', values: [] },
    { query: 'INSERT INTO products_search (rowid, search_text) SELECT rowid, search_text FROM products', values: [] },
    { query: 'DELETE FROM product_barcodes_search', values: [] },
    { query: 'INSERT INTO product_barcodes_search (rowid, barcode) SELECT rowid, barcode FROM product_barcodes', values: [] },
    { query: 'DELETE FROM search_index_pending', values: [] },
  ]);
}
