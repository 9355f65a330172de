// The start-up probe of the local database: opening it (migrations included) and
// listing its tables is enough to tell that SQLite works on this till.
import { select } from './db';

/** Names of the database's own tables (not SQLite's), sorted. */
export async function listLocalTables(): Promise<string[]> {
  const rows = await select<{ name: string }>(
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
  );
  return rows.map((row) => row.name);
}
