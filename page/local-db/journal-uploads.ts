// Upload bookkeeping of the four till-control journals (cash_bills, terminal_charges,
// terminal_batches, local_authorizations): what is due, what the server refused, and when
// a refused row is tried again. Table names come from a fixed list, never from callers.
import { execute, select } from './db';
import { cutError, placeholders } from './error-text';

export const TILL_CONTROL_TABLES = ['cash_bills', 'terminal_charges', 'terminal_batches', 'local_authorizations'] as const;
export type TillControlTable = (typeof TILL_CONTROL_TABLES)[number];

/** Due-for-upload condition of each journal (charges by revision pair, the rest by synced_at). */
export const DUE: Record<TillControlTable, string> = {
  cash_bills: 'synced_at IS NULL',
  terminal_batches: 'synced_at IS NULL',
  local_authorizations: 'synced_at IS NULL',
  terminal_charges: '(synced_rev IS NULL OR synced_rev < sync_rev)',
};

/** First phase: rows never refused. Second: refused rows at least 10 minutes old (SQLite's clock) or released. */
export function phaseCondition(setAside: boolean): string {
  return setAside
    ? "sync_error IS NOT NULL AND (sync_error_at IS NULL OR sync_error_at <= datetime('now', '-10 minutes'))"
    : 'sync_error IS NULL';
}

export const DEFAULT_UPLOAD_LIMIT = 200;

function checkTable(table: string): asserts table is TillControlTable {
  if (!(TILL_CONTROL_TABLES as readonly string[]).includes(table)) {
    throw new Error(`Tabla de subida desconocida: ${table}`);
  }
}

/** The server refused the row: keep why and when; it is retried in the second phase. */
export async function anotarRechazo(table: TillControlTable, id: string, message: unknown): Promise<void> {
  checkTable(table);
  await execute(`UPDATE ${table} SET sync_error = ?, sync_error_at = datetime('now') WHERE id = ?`, [
    cutError(message) ?? '',
    id,
  ]);
}

/** "Reintentar todos": every refused row becomes due in the very next pass. */
export async function reintentarRechazadosDeLaCaja(): Promise<void> {
  for (const table of TILL_CONTROL_TABLES) {
    await execute(`UPDATE ${table} SET sync_error_at = NULL WHERE sync_error IS NOT NULL AND ${DUE[table]}`);
  }
}

export async function contarLoDeLaCajaSinSubir(): Promise<number> {
  const [row] = await select<{ n: number }>(
    `SELECT ${TILL_CONTROL_TABLES.map((t) => `(SELECT COUNT(*) FROM ${t} WHERE ${DUE[t]})`).join(' + ')} AS n`,
  );
  return row?.n ?? 0;
}

export async function contarRechazadosDeLaCaja(): Promise<number> {
  const [row] = await select<{ n: number }>(
    `SELECT ${TILL_CONTROL_TABLES.map((t) => `(SELECT COUNT(*) FROM ${t} WHERE ${DUE[t]} AND sync_error IS NOT NULL)`).join(' + ')} AS n`,
  );
  return row?.n ?? 0;
}

export interface LoDeLaCajaSinSubir {
  tabla: TillControlTable;
  id: string;
  created_at: string;
  sync_error: string | null;
  detalle: string;
}

/** Up to 200 due rows of the four journals for the pending-uploads view: refused first, then by time. */
export async function listarLoDeLaCajaSinSubir(): Promise<LoDeLaCajaSinSubir[]> {
  // Shortest denomination: REAL 20.0 shows as "20", 0.5 as "0.5".
  const denomination = "CASE WHEN denomination = CAST(denomination AS INTEGER) THEN CAST(CAST(denomination AS INTEGER) AS TEXT) ELSE CAST(denomination AS TEXT) END";
  return select<LoDeLaCajaSinSubir>(
    `SELECT * FROM (
       SELECT 'cash_bills' AS tabla, id, created_at, sync_error,
              currency || ' ' || ${denomination} || CASE WHEN serial IS NOT NULL AND serial <> '' THEN ' · ' || serial ELSE '' END AS detalle
         FROM cash_bills WHERE ${DUE.cash_bills}
       UNION ALL
       SELECT 'terminal_charges', id, created_at, sync_error,
              'Bs ' || REPLACE(printf('%.2f', amount_bs), '.', ',') || CASE WHEN reference IS NOT NULL AND reference <> '' THEN ' · ref. ' || reference ELSE '' END
         FROM terminal_charges WHERE ${DUE.terminal_charges}
       UNION ALL
       SELECT 'terminal_batches', id, created_at, sync_error,
              CASE WHEN batch IS NOT NULL AND batch <> '' THEN 'Lote ' || batch ELSE provider END
         FROM terminal_batches WHERE ${DUE.terminal_batches}
       UNION ALL
       SELECT 'local_authorizations', id, occurred_at, sync_error, reason
         FROM local_authorizations WHERE ${DUE.local_authorizations}
     ) ORDER BY (sync_error IS NULL), created_at LIMIT 200`,
  );
}

/** Marks rows uploaded by id in one statement (nothing for no ids). */
export async function markUploadedByIds(table: 'cash_bills' | 'terminal_batches' | 'local_authorizations', ids: readonly string[]): Promise<void> {
  checkTable(table);
  if (ids.length === 0) return;
  await execute(
    `UPDATE ${table} SET synced_at = datetime('now'), sync_error = NULL, sync_error_at = NULL WHERE id IN (${placeholders(ids.length)})`,
    [...ids],
  );
}
