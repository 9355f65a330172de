// When each pulled set last arrived, read from `sync_metadata` in one statement. The
// counter decides from these ages whether its local copy can answer alone.
import { select } from './db';

/** Set name -> `last_pulled_at` (ISO UTC) of the names that were ever pulled. */
export async function readLastPulledAt(tables: readonly string[]): Promise<Map<string, string>> {
  if (!tables.length) return new Map();
  const rows = await select<{ table_name: string; last_pulled_at: string }>(
    'SELECT table_name, last_pulled_at FROM sync_metadata WHERE table_name IN (SELECT value FROM json_each(?))',
    [JSON.stringify(tables)],
  );
  return new Map(rows.map((r) => [r.table_name, r.last_pulled_at]));
}
