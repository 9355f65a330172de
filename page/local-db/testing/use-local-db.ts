// Runs the page's data layer over a fresh, fully migrated pos.db per test through the
// Node SQL adapter (the host's service stand-in). Test-only.
import { afterEach, beforeEach } from 'vitest';
import { setSqlBackend } from '../db';
import { readMigrations } from './migration-runner';
import { useTempDbs, type TempDb } from './temp-db';

const LATEST = Math.max(...readMigrations().map((m) => m.version));

/** Call at the top of a test file; the returned function gives the current test's database. */
export function useLocalDb(): () => TempDb {
  const tempDbs = useTempDbs();
  let current: TempDb | null = null;
  beforeEach(() => {
    current = tempDbs({ migratedTo: LATEST });
    setSqlBackend(current.service().load);
  });
  afterEach(() => setSqlBackend());
  return () => {
    if (!current) throw new Error('useLocalDb: no hay base de datos fuera de una prueba');
    return current;
  };
}
