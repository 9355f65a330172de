// Freshness of each pulled set (`sync_metadata`): one row per set, the time of its last
// pull and how many rows it brought. Rows are written whole; a missing row means never.
// The bootstrap run writes its whole record in one statement; the top bar reads the oldest.
import { execute, select } from './db';

export interface SyncMetadataRow {
  table_name: string;
  /** ISO UTC as the writer gave it. */
  last_pulled_at: string;
  row_count: number;
}

export async function readSyncMetadata(tableName: string): Promise<SyncMetadataRow | null> {
  const [row] = await select<SyncMetadataRow>(
    'SELECT table_name, last_pulled_at, row_count FROM sync_metadata WHERE table_name = ?', [tableName]);
  return row ?? null;
}

export async function writeSyncMetadata(tableName: string, lastPulledAt: string, rowCount: number): Promise<void> {
  await recordPulledSets([{ tableName, lastPulledAt, rowCount }]);
}

export interface PulledSet {
  tableName: string;
  /** ISO instant. */
  lastPulledAt: string;
  rowCount: number;
}

/** Every row in one statement: a run's freshness record is written whole or not at all. */
export async function recordPulledSets(rows: readonly PulledSet[]): Promise<void> {
  if (rows.length === 0) return;
  await execute(
    `INSERT INTO sync_metadata (table_name, last_pulled_at, row_count)
     SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]') FROM json_each(?) WHERE true
     ON CONFLICT(table_name) DO UPDATE SET last_pulled_at = excluded.last_pulled_at, row_count = excluded.row_count`,
    [JSON.stringify(rows.map((r) => [r.tableName, r.lastPulledAt, r.rowCount]))],
  );
}

/** The oldest `last_pulled_at` among the named sets; null when none of them was pulled. */
export async function earliestPulledAt(tableNames: readonly string[]): Promise<string | null> {
  const [row] = await select<{ earliest: string | null }>(
    'SELECT MIN(last_pulled_at) AS earliest FROM sync_metadata WHERE table_name IN (SELECT value FROM json_each(?))',
    [JSON.stringify(tableNames)],
  );
  return row?.earliest ?? null;
}
