// The page's one handle on pos.db: the shared load, `select`, `execute`, batches and
// bulk inserts sized to the engine's bound-value limit. Every statement commits by
// itself, or with its batch; nothing here opens a transaction or serialises callers.
import { load, type Database, type ExecuteResult, type SqlStatement, type SqlValue } from '../platform/sql';

export type { ExecuteResult, SqlStatement, SqlValue };

export const LOCAL_DB_URL = 'sqlite:pos.db';

/** The most bound values the page puts in one statement. */
export const MAX_SQL_PARAMS = 900;

type SqlLoader = (url: string) => Promise<Database>;

let loadDatabase: SqlLoader = load;
let shared: Promise<Database> | null = null;

/**
 * Tests only: runs the layer over another implementation of the SQL service (the
 * Node adapter over better-sqlite3) and forgets the current handle.
 */
export function setSqlBackend(loader: SqlLoader = load): void {
  loadDatabase = loader;
  shared = null;
}

/** The shared handle: loaded (and migrated) once; a failed load is forgotten so the next call retries. */
export function getDb(): Promise<Database> {
  if (shared) return shared;
  const attempt = openDatabase().catch((error: unknown) => {
    if (shared === attempt) shared = null;
    console.error('[local-db]', 'no se pudo abrir la base de datos local:', error instanceof Error ? error.message : error);
    throw error;
  });
  shared = attempt;
  return attempt;
}

async function openDatabase(): Promise<Database> {
  const db = await loadDatabase(LOCAL_DB_URL);
  // WAL is a property of the file and the service already waits on locks; these only
  // repeat it, so a refusal (another connection mid-write) must not fail the load.
  for (const pragma of ['PRAGMA journal_mode=WAL', 'PRAGMA busy_timeout=5000']) {
    try {
      await db.execute(pragma);
    } catch (error) {
      console.warn('[local-db]', `${pragma} falló (se ignora):`, error instanceof Error ? error.message : error);
    }
  }
  return db;
}

/** Rows keyed by column name or alias; also runs statements ending in RETURNING. */
export async function select<Row = Record<string, unknown>>(
  sql: string,
  values: readonly SqlValue[] = [],
): Promise<Row[]> {
  return (await getDb()).select<Row>(sql, values);
}

export async function execute(sql: string, values: readonly SqlValue[] = []): Promise<ExecuteResult> {
  return (await getDb()).execute(sql, values);
}

/**
 * Runs `statements` as one transaction: all written, or (when one fails) none, and the
 * host's error naming the statement. A bridge call and a commit for the lot.
 */
export async function executeBatch(statements: readonly SqlStatement[]): Promise<ExecuteResult[]> {
  if (!statements.length) return [];
  return (await getDb()).batch(statements);
}

/** The rows' common length; rows of unequal length are refused before any statement is made. */
function evenWidth(rows: readonly (readonly SqlValue[])[], first: readonly SqlValue[]): number {
  const width = first.length;
  const uneven = rows.findIndex((row) => row.length !== width);
  if (uneven >= 0) {
    throw new Error(
      `Fila ${uneven + 1} con ${rows[uneven]?.length} valores donde la primera tiene ${width}; no se insertó nada.`,
    );
  }
  return width;
}

/**
 * The statements inserting `rows` as one JSON text each (a single bound value, whatever
 * the row count), unpacked by `json_each`: `into` (`INSERT … INTO t (columns)`), then the
 * row's values in order followed by `extra` expressions, then `suffix` (an ON CONFLICT
 * clause, say). At most `rowsPerStatement` rows a statement; uneven rows are refused.
 */
export function jsonRowsInsertStatements(
  into: string,
  rows: readonly (readonly SqlValue[])[],
  rowsPerStatement: number,
  { extra = [], suffix = '' }: { extra?: readonly string[]; suffix?: string } = {},
): SqlStatement[] {
  const first = rows[0];
  if (!first) return [];
  evenWidth(rows, first);
  const picks = [...first.map((_, i) => `json_extract(j.value, '$[${i}]')`), ...extra].join(', ');
  // WHERE true: without it SQLite would read a following ON CONFLICT as part of the join.
  const query = `${into} SELECT ${picks} FROM json_each(?) j WHERE true${suffix ? ` ${suffix}` : ''}`;
  const perStatement = Math.max(1, rowsPerStatement);
  const statements: SqlStatement[] = [];
  for (let start = 0; start < rows.length; start += perStatement) {
    statements.push({ query, values: [JSON.stringify(rows.slice(start, start + perStatement))] });
  }
  return statements;
}

/**
 * The statements inserting `rows` in as few statements as the bound-value limit allows
 * (and at most `maxRows` a statement): `prefix` (ending in VALUES), then `tuple` once per
 * row, then `suffix` (an ON CONFLICT clause, say). Rows of unequal length are refused.
 */
export function chunkedInsertStatements(
  prefix: string,
  tuple: string,
  rows: readonly (readonly SqlValue[])[],
  suffix = '',
  maxRows = Infinity,
): SqlStatement[] {
  const first = rows[0];
  if (!first) return [];
  const width = evenWidth(rows, first);
  const perStatement = Math.max(1, Math.min(maxRows, Math.floor(MAX_SQL_PARAMS / Math.max(1, width))));
  const statements: SqlStatement[] = [];
  for (let start = 0; start < rows.length; start += perStatement) {
    const slice = rows.slice(start, start + perStatement);
    const tuples = slice.map(() => tuple).join(',');
    statements.push({ query: `${prefix} ${tuples}${suffix ? ` ${suffix}` : ''}`, values: slice.flat() });
  }
  return statements;
}

/**
 * Runs the statements of `chunkedInsertStatements` in order, each committing by itself:
 * a failing slice stops the rest and the slices before it stay written. Rows of unequal
 * length are refused up front. Answers the rows the statements changed.
 */
export async function insertRowsInChunks(
  prefix: string,
  tuple: string,
  rows: readonly (readonly SqlValue[])[],
  suffix = '',
  maxRows = Infinity,
): Promise<number> {
  let changed = 0;
  for (const { query, values } of chunkedInsertStatements(prefix, tuple, rows, suffix, maxRows)) {
    changed += (await execute(query, values)).rowsAffected;
  }
  return changed;
}
