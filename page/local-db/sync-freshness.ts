// The bootstrap run's side of `sync_metadata`: its freshness record, written in one
// statement at the run's end, and the age of the till's data as the top bar shows it.
import { execute, select } from './db';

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
