// The migrations of pos.db applied the way the host's SQL service applies them: the same
// ledger table, the same SHA-256 of each file's bytes, the same three stops, one
// transaction per version. Test-only (Node); the shipped path is the host's service.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type BetterSqlite3 from 'better-sqlite3';

export interface Migration {
  version: number;
  /** snake_case, from the file name. */
  description: string;
  /** The file's bytes as shipped: the checksum is taken over these, not over decoded text. */
  sql: Uint8Array;
}

// Not `new URL(…, import.meta.url)`: the bundler rewrites that form into a served
// asset address when a test runs under jsdom.
export const MIGRATIONS_DIR = join(dirname(fileURLToPath(import.meta.url)), '../../../migrations/');

/** Kept by the host's service too, so one pos.db opens with either. */
export const LEDGER_TABLE = '_velto_migrations';

const FILE_NAME = /^(\d{4})_([a-z0-9]+(?:_[a-z0-9]+)*)\.sql$/;

export const stopIncomplete = (v: number) =>
  `La base de datos local necesita reparación: la migración ${v} quedó incompleta.`;
export const stopModified = (v: number) => `La migración ${v} ya se aplicó y luego fue modificada.`;
export const stopUnknown = (v: number) =>
  `La migración ${v} ya se aplicó pero no está en esta versión del programa.`;

/** Every `NNNN_description.sql` of the folder, ascending. A stray .sql file is an error, not skipped. */
export function readMigrations(dir: string = MIGRATIONS_DIR): Migration[] {
  const list: Migration[] = [];
  for (const name of readdirSync(dir).filter((n) => n.endsWith('.sql')).sort()) {
    const match = FILE_NAME.exec(name);
    if (!match) throw new Error(`Nombre de migración no válido: ${name}`);
    list.push({
      version: Number(match[1]),
      description: match[2]!,
      sql: readFileSync(join(dir, name)),
    });
  }
  checkOrder(list);
  return list;
}

/** A migration written inline (tests that need one that fails halfway). */
export function migrationFromText(version: number, description: string, sql: string): Migration {
  return { version, description, sql: new TextEncoder().encode(sql) };
}

export function checksumOf(migration: Migration): Buffer {
  return createHash('sha256').update(migration.sql).digest();
}

interface LedgerRow {
  version: number;
  success: number;
  checksum: Buffer;
}

/**
 * Creates the ledger if missing, refuses a database that is incomplete, changed or newer
 * than `list`, then applies each missing version inside its own IMMEDIATE transaction
 * together with its ledger row: a failing version leaves neither its row nor any change.
 */
export function applyMigrations(conn: BetterSqlite3.Database, list: readonly Migration[]): void {
  checkOrder(list);
  conn.exec(`CREATE TABLE IF NOT EXISTS ${LEDGER_TABLE} (
    version INTEGER PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TEXT NOT NULL,
    success INTEGER NOT NULL,
    checksum BLOB NOT NULL,
    execution_time INTEGER NOT NULL)`);

  const applied = conn
    .prepare(`SELECT version, success, checksum FROM ${LEDGER_TABLE} ORDER BY version`)
    .all() as LedgerRow[];
  const incomplete = applied.find((row) => row.success !== 1);
  if (incomplete) throw new Error(stopIncomplete(incomplete.version));

  const byVersion = new Map(list.map((m) => [m.version, m]));
  for (const row of applied) {
    const migration = byVersion.get(row.version);
    if (!migration) throw new Error(stopUnknown(row.version));
    if (!checksumOf(migration).equals(row.checksum)) throw new Error(stopModified(row.version));
  }

  const done = new Set(applied.map((row) => row.version));
  const isRecorded = conn.prepare(`SELECT 1 FROM ${LEDGER_TABLE} WHERE version = ?`).pluck();
  const record = conn.prepare(
    `INSERT INTO ${LEDGER_TABLE} (version, description, installed_on, success, checksum, execution_time)
     VALUES (?, ?, datetime('now'), 1, ?, ?)`,
  );
  for (const migration of list) {
    if (done.has(migration.version)) continue;
    const applyOne = conn.transaction(() => {
      // Another connection may have applied it between our read and our write lock.
      if (isRecorded.get(migration.version) !== undefined) return;
      const started = process.hrtime.bigint();
      conn.exec(Buffer.from(migration.sql).toString('utf8'));
      // execution_time in nanoseconds.
      record.run(migration.version, migration.description, checksumOf(migration),
        Number(process.hrtime.bigint() - started));
    });
    try {
      applyOne.immediate();
    } catch (error) {
      const detail = error instanceof Error ? error.message : String(error);
      throw new Error(`No se pudo aplicar la migración ${migration.version} (${migration.description}): ${detail}`,
        { cause: error });
    }
  }
}

function checkOrder(list: readonly Migration[]): void {
  list.forEach((m, i) => {
    if (!Number.isInteger(m.version) || m.version < 1) {
      throw new Error(`Versión de migración no válida: ${m.version}`);
    }
    const before = list[i - 1];
    if (before && before.version >= m.version) {
      throw new Error(`Las migraciones ${before.version} y ${m.version} no van en orden ascendente.`);
    }
  });
}
