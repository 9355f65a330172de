// Makes a mirror table hold exactly a pulled list without ever passing through an
// empty or half-filled table, and without an explicit transaction.
import { execute, insertRowsInChunks, type SqlValue } from './db';

export interface Replacement {
  /** A constant of the calling store, never outside input. */
  table: string;
  /** Column names (constants); the first is the row id. */
  columns: readonly string[];
  /** One array of values per row, in `columns` order. */
  rows: readonly (readonly SqlValue[])[];
  /** A column set to the time of the write (SQLite UTC), such as `cached_at`. */
  stampColumn?: string;
}

/**
 * INSERT OR REPLACE the new rows in multi-row statements, then one DELETE of the
 * ids the list lacks. A failure at any point leaves the old rows (some perhaps
 * already replaced by their new version), never fewer: a failing statement
 * changes nothing, and the DELETE runs only after every new row is in.
 */
export async function replaceRowsById({ table, columns, rows, stampColumn }: Replacement): Promise<void> {
  const names = stampColumn ? [...columns, stampColumn] : columns;
  const slots = columns.map(() => '?');
  if (stampColumn) slots.push("datetime('now')");
  await insertRowsInChunks(`INSERT OR REPLACE INTO ${table} (${names.join(', ')}) VALUES`, `(${slots.join(', ')})`, rows);
  // One bound value whatever the list's length: the ids travel as a JSON array.
  const ids = JSON.stringify(rows.map((row) => row[0]));
  await execute(`DELETE FROM ${table} WHERE ${columns[0]} NOT IN (SELECT value FROM json_each(?))`, [ids]);
}

/** 1 or 0; absent keeps the column's default. */
export function flag(value: boolean | number | null | undefined, absent: 0 | 1): 0 | 1 {
  if (value === undefined || value === null) return absent;
  return value ? 1 : 0;
}

/** A text or null (missing, empty stays as sent). */
export function textOrNull(value: string | null | undefined): string | null {
  return typeof value === 'string' ? value : null;
}
