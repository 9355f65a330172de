// Quotes (`local_quotes`, cache and upload queue in one table) and the quotes already
// honoured by a sale (`local_quote_uses`).
import { execute, select } from './db';
import { cutError, placeholders } from './error-text';

export interface LocalQuoteInput {
  id: string; quoteNumber: string | null; provisionalNumber: string | null; branchId: string; customerId: string | null;
  recipientName: string; recipientDoc: string | null; issueDate: string; validUntil: string | null; totalUsd: number;
  payload: unknown; syncStatus: string;
}

/** An update keeps the branch, the issue date and a provisional number already stored. */
export async function upsertLocalQuote(q: LocalQuoteInput): Promise<void> {
  await execute(
    `INSERT INTO local_quotes (id, quote_number, provisional_number, branch_id, customer_id, recipient_name, recipient_doc,
       issue_date, valid_until, total_usd, payload_json, sync_status)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
     ON CONFLICT(id) DO UPDATE SET quote_number = excluded.quote_number,
       provisional_number = COALESCE(local_quotes.provisional_number, excluded.provisional_number),
       customer_id = excluded.customer_id, recipient_name = excluded.recipient_name, recipient_doc = excluded.recipient_doc,
       valid_until = excluded.valid_until, total_usd = excluded.total_usd, payload_json = excluded.payload_json,
       sync_status = excluded.sync_status, updated_at = datetime('now')`,
    [q.id, q.quoteNumber, q.provisionalNumber, q.branchId, q.customerId, q.recipientName, q.recipientDoc, q.issueDate,
      q.validUntil, q.totalUsd, JSON.stringify(q.payload), q.syncStatus],
  );
}

export async function searchLocalQuotes(branchId: string, search: string | null, limit = 50): Promise<Record<string, unknown>[]> {
  const s = (search ?? '').trim();
  const like = `%${s}%`;
  return select(
    `SELECT * FROM local_quotes WHERE branch_id = ?
        AND (? = '' OR quote_number LIKE ? OR provisional_number LIKE ? OR recipient_name LIKE ? OR recipient_doc LIKE ?)
      ORDER BY created_at DESC, rowid DESC LIMIT ?`,
    [branchId, s, like, like, like, like, limit],
  );
}

export async function findLocalQuoteById(id: string): Promise<Record<string, unknown> | null> {
  const [row] = await select('SELECT * FROM local_quotes WHERE id = ?', [id]);
  return row ?? null;
}

export async function listPendingQuotes(): Promise<Record<string, unknown>[]> {
  return select("SELECT * FROM local_quotes WHERE sync_status IN ('pending','failed') ORDER BY created_at, rowid");
}

export async function markQuoteSynced(id: string, serverNumber: string | null, serverId: string | null): Promise<void> {
  await execute(
    `UPDATE local_quotes SET sync_status = 'synced', quote_number = COALESCE(?, quote_number), last_error = NULL,
       updated_at = datetime('now') WHERE id = ?`,
    [serverNumber, id],
  );
  if (serverId && serverId !== id) {
    await execute('DELETE FROM local_quotes WHERE id = ?', [serverId]);
    await execute('UPDATE local_quotes SET id = ? WHERE id = ?', [serverId, id]);
  }
}

export async function markQuoteFailed(id: string, error: unknown): Promise<void> {
  await execute(
    "UPDATE local_quotes SET sync_status = 'failed', sync_attempts = sync_attempts + 1, last_error = ?, updated_at = datetime('now') WHERE id = ?",
    [cutError(error), id],
  );
}

export async function registrarUsoLocalDeCotizacion(u: { saleClientUuid: string; quoteId: string; quoteNumber: string | null; saleNumber: string | null }): Promise<void> {
  await execute(
    `INSERT INTO local_quote_uses (sale_client_uuid, quote_id, quote_number, sale_number) VALUES (?, ?, ?, ?)
     ON CONFLICT(sale_client_uuid) DO UPDATE SET quote_id = excluded.quote_id, quote_number = excluded.quote_number,
       sale_number = COALESCE(excluded.sale_number, local_quote_uses.sale_number)`,
    [u.saleClientUuid, u.quoteId, u.quoteNumber, u.saleNumber],
  );
}

export async function buscarUsoLocalDeCotizacion(ids: readonly (string | null | undefined)[], numbers: readonly (string | null | undefined)[]): Promise<Record<string, unknown> | null> {
  const clean = (list: readonly (string | null | undefined)[]) => [...new Set(list.filter((x): x is string => !!x && x.trim() !== ''))];
  const i = clean(ids);
  const n = clean(numbers);
  if (i.length === 0 && n.length === 0) return null;
  const parts = [i.length ? `quote_id IN (${placeholders(i.length)})` : null, n.length ? `quote_number IN (${placeholders(n.length)})` : null].filter(Boolean);
  const [row] = await select(`SELECT * FROM local_quote_uses WHERE ${parts.join(' OR ')} ORDER BY used_at, rowid LIMIT 1`, [...i, ...n]);
  return row ?? null;
}

export async function olvidarUsoLocalDeCotizacion(saleClientUuids: readonly string[]): Promise<number> {
  if (saleClientUuids.length === 0) return 0;
  const result = await execute(`DELETE FROM local_quote_uses WHERE sale_client_uuid IN (${placeholders(saleClientUuids.length)})`, [...saleClientUuids]);
  return result.rowsAffected;
}
