// Throw-away configuration folders for tests that open a real pos.db, removed after each test.
import type BetterSqlite3 from 'better-sqlite3';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach } from 'vitest';
import { applyMigrations, readMigrations } from './migration-runner';
import { createNodeSql, openConnection, type NodeSql, type NodeSqlOptions } from './node-sql';

export const POS_DB = 'sqlite:pos.db';

export interface TempDb {
  folder: string;
  file: string;
  /** A service over this folder (as a new process would start one). */
  service(options?: Omit<NodeSqlOptions, 'folder'>): NodeSql;
  /** A direct connection for arranging and inspecting, set up as the host sets up its own. */
  connect(): BetterSqlite3.Database;
}

export interface TempDbOptions {
  /**
   * Start from a copy of a database migrated once per test file up to this version
   * (72 committed transactions take seconds on a slow disk); omitted = an empty folder.
   */
  migratedTo?: number;
}

/** Call at the top of a test file: each call of the returned function gives a fresh folder. */
export function useTempDbs(): (options?: TempDbOptions) => TempDb {
  const cleanups: (() => void)[] = [];
  const templates = new Map<number, string>();
  afterEach(() => {
    for (const cleanup of cleanups.splice(0).reverse()) cleanup();
  });
  afterAll(() => {
    for (const file of templates.values()) rmSync(join(file, '..'), { recursive: true, force: true });
  });

  function template(version: number): string {
    let file = templates.get(version);
    if (!file) {
      const folder = mkdtempSync(join(tmpdir(), 'velto-pos-db-plantilla-'));
      file = join(folder, 'pos.db');
      const migrator = openConnection(file);
      try {
        applyMigrations(migrator, readMigrations().filter((m) => m.version <= version));
      } finally {
        migrator.close();
      }
      templates.set(version, file);
    }
    return file;
  }

  return (options = {}) => {
    const folder = mkdtempSync(join(tmpdir(), 'velto-pos-db-'));
    cleanups.push(() => rmSync(folder, { recursive: true, force: true }));
    const file = join(folder, 'pos.db');
    if (options.migratedTo !== undefined) copyFileSync(template(options.migratedTo), file);
    return {
      folder,
      file,
      service(options = {}) {
        const sql = createNodeSql({ ...options, folder });
        cleanups.push(() => sql.closeAll());
        return sql;
      },
      connect() {
        const conn = openConnection(file);
        cleanups.push(() => conn.close());
        return conn;
      },
    };
  };
}
