// The cache of recent tickets (`local_sale_tickets`): written at posting and by the pulls,
// read for returns, reprints and fiscal checks. Payload fields are read with json_extract
// only behind json_valid, so one damaged row never breaks a lookup.
import { execute, select } from './db';
import { readCachedPayload, readQueuedPayload } from './stored-payloads';
import { PAYLOAD_PATHS as P } from '../model/ticket-payload';

export interface LocalSaleTicketRow {
  id: string;
  ticket_number: number | null;
  provisional_number: string | null;
  terminal_id: string;
  branch_id: string;
  cash_session_id: string;
  customer_id: string | null;
  status: string;
  type: string;
  total_usd: number;
  exchange_rate_usd_bs: number;
  created_at: string;
  payload_json: string;
  cached_at: string;
  sync_status: string;
}

export interface LocalSaleTicketInput {
  id: string;
  /** The server's number as it gave it (a whole number, or its text when it numbers otherwise). */
  ticketNumber: number | string | null;
  provisionalNumber: string | null;
  terminalId: string;
  branchId: string;
  cashSessionId: string;
  customerId: string | null;
  status: string;
  type: string;
  totalUsd: number;
  exchangeRateUsdBs: number;
  createdAt: string;
  payload: unknown;
  syncStatus?: string;
}

/** A payload field, or NULL for a row whose payload is not JSON. */
export const payloadField = (path: string, column = 'payload_json'): string =>
  `(CASE WHEN json_valid(${column}) THEN json_extract(${column}, '${path}') END)`;

/** The payload's fiscal number as text with blanks and leading zeros dropped ("" for none). */
const FISCAL_KEY = `ltrim(trim(CAST(${payloadField(P.fiscalDocumentNumber)} AS TEXT)), '0')`;

export const fiscalKey = (text: string): string => text.trim().replace(/^0+/, '');

export async function upsertLocalSaleTicket(t: LocalSaleTicketInput): Promise<void> {
  await execute(
    `INSERT OR REPLACE INTO local_sale_tickets (id, ticket_number, provisional_number, terminal_id, branch_id,
       cash_session_id, customer_id, status, type, total_usd, exchange_rate_usd_bs, created_at, payload_json,
       cached_at, sync_status)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'), ?)`,
    [t.id, t.ticketNumber, t.provisionalNumber, t.terminalId, t.branchId, t.cashSessionId, t.customerId, t.status,
      t.type, t.totalUsd, t.exchangeRateUsdBs, t.createdAt, JSON.stringify(t.payload), t.syncStatus ?? 'synced'],
  );
}

/** The sale as posted, as far as this store reads it. */
export interface DeferredSale {
  id?: string;
  clientUuid: string;
  provisionalNumber?: string | null;
  terminalId: string;
  branchId: string;
  cashSessionId: string;
  customerId?: string | null;
  clientCreatedAt?: string;
  createdAt?: string;
  totalUsd: number;
  exchangeRateUsdBs: number;
  [key: string]: unknown;
}

/** Records an invoice printed after the sale was posted, keeping what the cache already knew of it. */
export async function anotarFacturaDiferida(
  sale: DeferredSale,
  documentNumber: string | number,
  emittedAt: string,
  machineSerial: string | null,
): Promise<void> {
  const id = sale.id ?? sale.clientUuid;
  const [row] = await select<LocalSaleTicketRow>(
    `SELECT * FROM local_sale_tickets WHERE id IN (?, ?) OR ${payloadField(P.clientUuid)} = ? LIMIT 1`,
    [id, sale.clientUuid, sale.clientUuid],
  );
  const payload = {
    ...((row ? readCachedPayload(row) : null) ?? {}),
    ...sale,
    fiscalDocumentNumber: documentNumber,
    fiscalDocumentDate: emittedAt,
    fiscalMachineSerial: machineSerial,
  };
  await upsertLocalSaleTicket({
    id: row?.id ?? id,
    ticketNumber: row ? row.ticket_number : null,
    provisionalNumber: row ? row.provisional_number : sale.provisionalNumber ?? null,
    terminalId: row?.terminal_id ?? sale.terminalId,
    branchId: row?.branch_id ?? sale.branchId,
    cashSessionId: row?.cash_session_id ?? sale.cashSessionId,
    customerId: row ? row.customer_id : sale.customerId ?? null,
    createdAt: row?.created_at ?? sale.clientCreatedAt ?? sale.createdAt ?? new Date().toISOString(),
    syncStatus: row?.sync_status ?? 'pending',
    status: 'finalized',
    type: 'sale',
    totalUsd: sale.totalUsd,
    exchangeRateUsdBs: sale.exchangeRateUsdBs,
    payload,
  });
}

export async function markLocalSaleTicketVoided(id: string): Promise<void> {
  await execute("UPDATE local_sale_tickets SET status = 'voided' WHERE id = ?", [id]);
}

/** The server's number as it answered it: a whole number, or its text when it numbers otherwise. */
export async function markLocalSaleTicketSynced(clientUuid: string, backendId: string, ticketNumber: number | string | null): Promise<void> {
  // One statement (it runs for every uploaded sale): a copy already cached under the
  // server's id or number (a pull got there first) is the same ticket and gives way.
  await execute(
    "UPDATE OR REPLACE local_sale_tickets SET id = ?, ticket_number = ?, sync_status = 'synced' WHERE id = ?",
    [backendId, ticketNumber, clientUuid],
  );
}

export async function purgeOldLocalSaleTickets(days = 30): Promise<void> {
  await execute(
    "DELETE FROM local_sale_tickets WHERE sync_status = 'synced' AND julianday(created_at) < julianday('now') - ?",
    [days],
  );
}

/** The cached copies of these ids (any order); one statement whatever their number. */
export async function findLocalSaleTicketsByIds(ids: readonly string[]): Promise<LocalSaleTicketRow[]> {
  if (!ids.length) return [];
  return select<LocalSaleTicketRow>('SELECT * FROM local_sale_tickets WHERE id IN (SELECT value FROM json_each(?))',
    [JSON.stringify(ids)]);
}

export async function findLocalSaleTicketById(id: string): Promise<LocalSaleTicketRow | null> {
  const [row] = await select<LocalSaleTicketRow>('SELECT * FROM local_sale_tickets WHERE id = ?', [id]);
  return row ?? null;
}

export async function findLocalSaleTicketByFiscalDocument(fiscalNumber: string | number): Promise<LocalSaleTicketRow | null> {
  const [row] = await select<LocalSaleTicketRow>(
    `SELECT * FROM local_sale_tickets
      WHERE type = 'sale' AND CAST(${payloadField(P.fiscalDocumentNumber)} AS TEXT) = ?
      ORDER BY created_at DESC LIMIT 1`,
    [String(fiscalNumber)],
  );
  return row ?? null;
}

const isTicketNumber = (text: string): boolean => /^\d{1,9}$/.test(text);

function numberMatch(number: string): { sql: string; values: (string | number)[] } {
  const n = number.trim();
  return {
    sql: `(ticket_number = ? OR provisional_number = ? OR CAST(${payloadField(P.fiscalDocumentNumber)} AS TEXT) = ?)`,
    // A non-numeric text matches no ticket number (-1 is never one).
    values: [isTicketNumber(n) ? Number(n) : -1, n, n],
  };
}

export async function findLocalSaleTicketByNumber(terminalId: string, number: string): Promise<LocalSaleTicketRow | null> {
  const m = numberMatch(number);
  const [row] = await select<LocalSaleTicketRow>(
    `SELECT * FROM local_sale_tickets WHERE terminal_id = ? AND ${m.sql} ORDER BY created_at DESC LIMIT 1`,
    [terminalId, ...m.values],
  );
  return row ?? null;
}

/**
 * A provisional number alone is not unique: tills whose codes share digits share a
 * series. The match is by client UUID when one is known, else by number within the till
 * when one is given; only without either does it look in any till.
 */
export async function findLocalSaleTicketByProvisionalGlobal(
  provisionalNumber: string,
  scope: { terminalId?: string | null; clientUuid?: string | null } = {},
): Promise<LocalSaleTicketRow | null> {
  if (scope.clientUuid) {
    const [row] = await select<LocalSaleTicketRow>(
      `SELECT * FROM local_sale_tickets WHERE id = ? OR ${payloadField(P.clientUuid)} = ? LIMIT 1`,
      [scope.clientUuid, scope.clientUuid],
    );
    return row ?? null;
  }
  const [row] = await select<LocalSaleTicketRow>(
    `SELECT * FROM local_sale_tickets WHERE provisional_number = ? AND (? IS NULL OR terminal_id = ?)
      ORDER BY created_at DESC LIMIT 1`,
    [provisionalNumber, scope.terminalId ?? null, scope.terminalId ?? null],
  );
  return row ?? null;
}

export async function findLocalSaleTicketByNumberInBranch(branchId: string, number: string): Promise<LocalSaleTicketRow | null> {
  const m = numberMatch(number);
  const [row] = await select<LocalSaleTicketRow>(
    `SELECT * FROM local_sale_tickets WHERE branch_id = ? AND ${m.sql} ORDER BY created_at DESC LIMIT 1`,
    [branchId, ...m.values],
  );
  return row ?? null;
}

/** "#000123" finds the ticket numbered 123, provisional "000123" or fiscal number "123"; the till's own first. */
export async function findLocalSaleTicketsByNumberInBranch(
  branchId: string,
  terminalId: string,
  text: string,
): Promise<LocalSaleTicketRow[]> {
  const n = text.trim().replace(/^#/, '').trim();
  if (!n) return [];
  return select<LocalSaleTicketRow>(
    `SELECT * FROM local_sale_tickets
      WHERE branch_id = ?
        AND (ticket_number = ? OR upper(provisional_number) = upper(?) OR (? <> '' AND ${FISCAL_KEY} = ?))
      ORDER BY (terminal_id = ?) DESC, created_at DESC LIMIT 50`,
    [branchId, isTicketNumber(n) ? Number(n) : -1, n, fiscalKey(n), fiscalKey(n), terminalId],
  );
}

export async function findLocalTicketsSince(since?: string | null): Promise<{ type: string; created_at: string; payload_json: string }[]> {
  return select(
    `SELECT type, created_at, payload_json FROM local_sale_tickets
      WHERE status = 'finalized' AND (? IS NULL OR created_at > ?) ORDER BY created_at`,
    [since ?? null, since ?? null],
  );
}

export interface DiscardedItem {
  productId: string | null;
  quantity: number;
  prescriptionItemId: string | null;
}

export const VENTA_CON_DOCUMENTO_IMPRESO =
  'Esta venta ya tiene su documento fiscal impreso o en impresión; no se puede descartar.';

/** The ticket carries a printed fiscal document (number or emitted documents) in its payload. */
const PRINTED_IN = (column: string) =>
  `(${payloadField(P.fiscalDocumentNumber, column)} IS NOT NULL
    OR COALESCE(json_array_length(${payloadField(P.emittedDocuments, column)}), 0) > 0)`;

const PRINTED = (uuid: string) => `(${PRINTED_IN('payload_json')}
    OR EXISTS (SELECT 1 FROM pending_emissions e WHERE e.ticket_client_uuid = ${uuid} AND e.status IN ('in_flight','orphan','done'))
    OR EXISTS (SELECT 1 FROM local_sale_tickets c WHERE c.id = ${uuid} AND ${PRINTED_IN('c.payload_json')}))`;

/**
 * Removes a queued sale that never reached the server and gives back its items so the
 * caller restores stock and prescriptions. A sale being uploaded or already gone: null.
 * A sale whose fiscal document was printed (or may be printing) is refused: dropping it
 * would leave a fiscal invoice without its sale.
 */
export async function discardLocalPendingTicket(clientUuid: string): Promise<DiscardedItem[] | null> {
  const [printed] = await select<{ one: number }>(
    `SELECT 1 AS one FROM pending_tickets WHERE client_uuid = ? AND ${PRINTED('pending_tickets.client_uuid')}`,
    [clientUuid],
  );
  if (printed) throw new Error(VENTA_CON_DOCUMENTO_IMPRESO);
  const [cached] = await select<{ id: string; payload_json: string }>('SELECT id, payload_json FROM local_sale_tickets WHERE id = ?', [clientUuid]);
  const [deleted] = await select<{ id: string; type: string; payload_json: string }>(
    `DELETE FROM pending_tickets WHERE client_uuid = ? AND sync_status IN ('pending','failed')
       AND type = 'sale' AND NOT ${PRINTED('pending_tickets.client_uuid')} RETURNING client_uuid AS id, type, payload_json`,
    [clientUuid],
  );
  if (!deleted) return null;
  await execute('DELETE FROM local_sale_tickets WHERE id = ?', [clientUuid]);
  const items = ((cached ? readCachedPayload(cached) : null) ?? readQueuedPayload(deleted)?.raw)?.items;
  if (!Array.isArray(items)) return [];
  return (items as Record<string, unknown>[]).map((item) => ({
    productId: typeof item?.productId === 'string' ? item.productId : null,
    quantity: Number(item?.quantity) || 0,
    prescriptionItemId: typeof item?.prescriptionItemId === 'string' ? item.prescriptionItemId : null,
  }));
}

const str = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

/** Quantity already returned per sale item (by sale item id, else reference item, else product). */
export async function getReturnedQuantitiesByItem(saleTicketId: string): Promise<Record<string, number>> {
  const ids = new Set<string>([saleTicketId]);
  try {
    const sales = await select<{ id: string; payload_json: string }>(
      `SELECT id, payload_json FROM local_sale_tickets
        WHERE id = ? OR ${payloadField(P.id)} = ? OR ${payloadField(P.clientUuid)} = ?`,
      [saleTicketId, saleTicketId, saleTicketId],
    );
    for (const sale of sales) {
      const p = readCachedPayload(sale);
      for (const id of [sale.id, str(p?.id), str(p?.clientUuid)]) if (id) ids.add(id);
    }
  } catch (error) {
    console.warn('[local-db]', 'no se pudieron leer los ids de la venta:', error instanceof Error ? error.message : error);
  }
  const returns = [
    ...(await select<{ key: string; payload_json: string }>(
      "SELECT id AS key, payload_json FROM local_sale_tickets WHERE type = 'return'",
    )).map((row) => ({ key: row.key, payload: readCachedPayload({ id: row.key, payload_json: row.payload_json }) })),
    ...(await select<{ key: string; payload_json: string }>(
      "SELECT client_uuid AS key, payload_json FROM pending_tickets WHERE type = 'return' AND sync_status IN ('pending','syncing','failed')",
    )).map((row) => ({ key: row.key, payload: readQueuedPayload({ id: row.key, type: 'return', payload_json: row.payload_json })?.raw ?? null })),
  ];
  const seen = new Set<string>();
  const quantities: Record<string, number> = {};
  for (const ret of returns) {
    const p = ret.payload;
    if (!p) continue;
    const ref = [str(p.referenceTicketId), str(p.referenceClientUuid)];
    if (!ref.some((id) => id && ids.has(id))) continue;
    const key = str(p.clientUuid) ?? ret.key;
    if (seen.has(key)) continue;
    seen.add(key);
    for (const item of Array.isArray(p.items) ? (p.items as Record<string, unknown>[]) : []) {
      const itemKey = str(item?.saleTicketItemId) ?? str(item?.referenceItemId) ?? str(item?.productId);
      const quantity = Number(item?.quantity);
      if (!itemKey || !Number.isFinite(quantity)) continue;
      quantities[itemKey] = (quantities[itemKey] ?? 0) + quantity;
    }
  }
  return quantities;
}
