// The host's `sql` service in Node over better-sqlite3, for page tests: the same `load`
// and `Database` as page/platform/sql.ts, and an `invoke` for the "sql|..." commands, over a
// real pos.db in a folder of the test's choosing with the real migrations. Test-only.
import BetterSqlite3 from 'better-sqlite3';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { HostError } from '../../platform/invoke';
import type { Database, ExecuteResult, SqlStatement, SqlValue } from '../../platform/sql';
import { applyMigrations, readMigrations, type Migration } from './migration-runner';

export interface NodeSqlOptions {
  /** Stands for the configuration folder; created when missing. */
  folder: string;
  /** Default: every file of migrations/. */
  migrations?: readonly Migration[];
  /** Apply only the versions up to this one (upgrade fixtures). */
  upToVersion?: number;
  /** Connections statements rotate over, so no test passes by sharing one connection. Default 2. */
  poolSize?: number;
}

export interface NodeSql {
  /** As page/platform/sql.ts `load`: opens or creates the file and applies pending migrations. */
  load(db: string): Promise<Database>;
  /** As the host answers "sql|load/execute/select/close": rejects with a plain string. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Closes every connection (end of a test). */
  closeAll(): void;
}

/** What the host does to every connection it opens, the first and every later one. */
export function openConnection(file: string): BetterSqlite3.Database {
  const conn = new BetterSqlite3(file, { timeout: 5000 });
  conn.pragma('foreign_keys = ON');
  conn.pragma('busy_timeout = 5000');
  conn.pragma('mmap_size = 268435456');
  return conn;
}

export function createNodeSql(options: NodeSqlOptions): NodeSql {
  const poolSize = Math.max(1, options.poolSize ?? 2);
  const pools = new Map<string, Pool>();

  function migrationList(): readonly Migration[] {
    const all = options.migrations ?? readMigrations();
    const limit = options.upToVersion;
    return limit === undefined ? all : all.filter((m) => m.version <= limit);
  }

  function loadSync(db: string): void {
    const file = join(options.folder, fileNameOf(db));
    mkdirSync(options.folder, { recursive: true });
    const migrator = openConnection(file);
    try {
      applyMigrations(migrator, migrationList());
    } finally {
      migrator.close();
    }
    if (!pools.has(db)) pools.set(db, new Pool(file, poolSize));
  }

  function poolOf(db: string): Pool {
    const pool = pools.get(db);
    if (!pool) throw new Error(`La base de datos ${db} no está abierta.`);
    return pool;
  }

  const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
    load: (args) => {
      const db = text(args.db, 'db');
      loadSync(db);
      return db;
    },
    execute: (args) => poolOf(text(args.db, 'db')).execute(text(args.query, 'query'), bindings(args.values)),
    select: (args) => poolOf(text(args.db, 'db')).select(text(args.query, 'query'), bindings(args.values)),
    batch: (args) => poolOf(text(args.db, 'db')).batch(batchStatements(args.statements)),
    close: (args) => {
      const names = args.db === undefined ? [...pools.keys()] : [text(args.db, 'db')];
      for (const name of names) {
        pools.get(name)?.close();
        pools.delete(name);
      }
      return true;
    },
  };

  async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const [service, command] = cmd.split('|');
    const handler = service === 'sql' && command ? commands[command] : undefined;
    if (!handler) throw `Command ${cmd} not found`;
    try {
      return handler(args);
    } catch (error) {
      // The host rejects with its message as a plain string; so do we.
      throw error instanceof Error ? error.message : String(error);
    }
  }

  async function call<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
    try {
      return (await invoke(cmd, args)) as T;
    } catch (reason) {
      throw new HostError(String(reason));
    }
  }

  return {
    async load(db) {
      const path = await call<string>('sql|load', { db });
      return {
        path,
        execute: (query, values = []) => call<ExecuteResult>('sql|execute', { db: path, query, values }),
        select: <Row>(query: string, values: readonly SqlValue[] = []) =>
          call<Row[]>('sql|select', { db: path, query, values }),
        batch: (statements: readonly SqlStatement[]) => call<ExecuteResult[]>('sql|batch', { db: path, statements }),
        close: () => call<boolean>('sql|close', { db: path }),
      };
    },
    invoke,
    closeAll() {
      for (const pool of pools.values()) pool.close();
      pools.clear();
    },
  };
}

/** Connections opened on demand and used in turn, as the host's pool may hand out any of them. */
class Pool {
  private readonly connections: BetterSqlite3.Database[] = [];
  private turn = 0;

  constructor(private readonly file: string, private readonly size: number) {}

  select(query: string, values: unknown[]): unknown[] {
    const statement = this.next().prepare(query);
    if (statement.reader) return statement.all(...values);
    statement.run(...values);
    return [];
  }

  execute(query: string, values: unknown[]): ExecuteResult {
    return executeOn(this.next(), query, values);
  }

  /**
   * As the host runs a batch: one connection, one transaction, all or nothing; the
   * failing statement's error names its place.
   */
  batch(statements: readonly { query: string; values: unknown[] }[]): ExecuteResult[] {
    if (!statements.length) return [];
    const conn = this.next();
    const runAll = conn.transaction(() => statements.map(({ query, values }, i) => {
      try {
        return executeOn(conn, query, values);
      } catch (error) {
        const message = error instanceof Error ? error.message : String(error);
        throw new Error(`Sentencia ${i + 1} de ${statements.length} del lote: ${message}`);
      }
    }));
    return runAll.immediate();
  }

  close(): void {
    for (const conn of this.connections) conn.close();
    this.connections.length = 0;
  }

  private next(): BetterSqlite3.Database {
    const index = this.turn++ % this.size;
    this.connections[index] ??= openConnection(this.file);
    return this.connections[index];
  }
}

/**
 * As the host answers: the rows the statement itself changed (0 for DDL and PRAGMAs,
 * whatever ran before on the connection), and the rowid of the row it inserted, or null
 * when it inserted none. The host clears the rowid before each statement; here an insert
 * that happens to reuse the connection's previous rowid reads as none.
 */
function executeOn(conn: BetterSqlite3.Database, query: string, values: unknown[]): ExecuteResult {
  const statement = conn.prepare(query);
  const before = counters(conn);
  // A statement that returns rows (RETURNING, some PRAGMAs) is run to the end too.
  if (statement.reader) statement.all(...values);
  else statement.run(...values);
  const after = counters(conn);
  const rowsAffected = after.total === before.total ? 0 : after.changes;
  return { rowsAffected, lastInsertId: rowsAffected > 0 && after.rowid !== before.rowid ? after.rowid : null };
}

function counters(conn: BetterSqlite3.Database): { total: number; changes: number; rowid: number } {
  return conn.prepare('SELECT total_changes() AS total, changes() AS changes, last_insert_rowid() AS rowid').get() as {
    total: number;
    changes: number;
    rowid: number;
  };
}

/** "sqlite:pos.db": a bare file name inside the folder, never a path out of it. */
function fileNameOf(db: string): string {
  const match = /^sqlite:([^/\\]+)$/.exec(db);
  const name = match?.[1];
  if (!name || name === '.' || name === '..') throw new Error(`Base de datos no válida: ${db}`);
  return name;
}

/** `statements` as the host decodes them: each with its query text and its values. */
function batchStatements(statements: unknown): { query: string; values: unknown[] }[] {
  if (!Array.isArray(statements)) throw new Error('Falta la lista de sentencias del lote (`statements`).');
  return statements.map((s: unknown, i) => {
    const entry = (typeof s === 'object' && s !== null ? s : {}) as Record<string, unknown>;
    if (typeof entry.query !== 'string') throw new Error(`La sentencia ${i + 1} del lote no trae su consulta (\`query\`).`);
    return { query: entry.query, values: bindings(entry.values) };
  });
}

function text(value: unknown, field: string): string {
  if (typeof value !== 'string') throw new Error(`Falta el texto "${field}" de la orden SQL.`);
  return value;
}

/**
 * The values as the host receives them after JSON: undefined and non-finite numbers arrive
 * as null; booleans are bound as 1 or 0 (SQLite has no boolean). Anything else is refused.
 */
function bindings(values: unknown): unknown[] {
  if (values === undefined) return [];
  if (!Array.isArray(values)) throw new Error('Los valores de la orden SQL deben ser una lista.');
  return values.map((value, i) => {
    if (value === undefined || value === null) return null;
    if (typeof value === 'boolean') return value ? 1 : 0;
    if (typeof value === 'number') return Number.isFinite(value) ? value : null;
    if (typeof value === 'string') return value;
    throw new Error(`El valor ${i + 1} de la orden SQL no es texto, número ni nulo.`);
  });
}
