// The local SQLite database through the host's SQL service. Only the local data
// layer uses this; every statement commits by itself (no explicit transactions),
// or a batch of them together, all or nothing.
import { z } from 'zod';
import { invokeAs } from './invoke';

// `lastInsertId` is null when the statement inserted no row.
const ExecuteSchema = z.object({ rowsAffected: z.number(), lastInsertId: z.number().nullable() });
const RowsSchema = z.array(z.record(z.string(), z.unknown()));

export type ExecuteResult = z.infer<typeof ExecuteSchema>;
export type SqlValue = string | number | boolean | null;

export interface SqlStatement {
  query: string;
  values: readonly SqlValue[];
}

export interface Database {
  /** "sqlite:pos.db" */
  readonly path: string;
  execute(query: string, values?: readonly SqlValue[]): Promise<ExecuteResult>;
  /** Rows keyed by column; the shape is the caller's query, parse it where it matters. */
  select<Row = Record<string, unknown>>(query: string, values?: readonly SqlValue[]): Promise<Row[]>;
  /**
   * Every statement in one transaction on one connection: one answer per statement, or
   * the error of the first that failed ("Sentencia 2 de 5 del lote: …") and none written.
   */
  batch(statements: readonly SqlStatement[]): Promise<ExecuteResult[]>;
  close(): Promise<boolean>;
}

/** Opens the file and applies pending migrations before it answers. */
export async function load(db: string): Promise<Database> {
  const path = await invokeAs(z.string(), 'sql|load', { db });
  return {
    path,
    execute: (query, values = []) => invokeAs(ExecuteSchema, 'sql|execute', { db: path, query, values }),
    async select<Row>(query: string, values: readonly SqlValue[] = []) {
      const rows = await invokeAs(RowsSchema, 'sql|select', { db: path, query, values });
      return rows as Row[];
    },
    batch: (statements) => invokeAs(z.array(ExecuteSchema), 'sql|batch', { db: path, statements }),
    close: () => invokeAs(z.boolean(), 'sql|close', { db: path }),
  };
}
