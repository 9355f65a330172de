// Freshness of each pulled set (`sync_metadata`): one row per set, the time of its last
// pull and how many rows it brought. Rows are written whole; a missing row means never.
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
  await execute(
    'INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at, row_count) VALUES (?, ?, ?)',
    [tableName, lastPulledAt, rowCount]);
}
