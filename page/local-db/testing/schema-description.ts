// Reads the schema of a real pos.db into the normalised form of
// tests/schema/pos-db.golden.json (tables, columns, keys, named indexes, triggers).
// From a shell: npx tsx page/local-db/testing/schema-description.ts path/to/pos.db
import BetterSqlite3 from 'better-sqlite3';
import { pathToFileURL } from 'node:url';
import { LEDGER_TABLE } from './migration-runner';

export interface TableDescription {
  primaryKey: string[];
  /** name -> "TYPE[ NOT NULL][ DEFAULT expr]", the default as PRAGMA table_xinfo gives it. */
  columns: Record<string, string>;
  /** UNIQUE constraints declared with the table (not the named unique indexes). */
  unique?: string[][];
  /** "from -> table(to)[ ON DELETE action][ ON UPDATE action]". */
  foreignKeys?: string[];
}

export interface IndexDescription {
  table: string;
  /** Key columns in order, " DESC" appended where descending. */
  columns: string[];
  unique?: true;
  /** The partial index's condition. */
  where?: string;
}

export interface TriggerDescription {
  table: string;
  timing: string;
  when?: string;
}

export interface SchemaDescription {
  tables: Record<string, TableDescription>;
  indexes: Record<string, IndexDescription>;
  triggers: Record<string, TriggerDescription>;
}

interface MasterRow {
  type: string;
  name: string;
  tbl_name: string;
  sql: string | null;
}

export function describeSchema(conn: BetterSqlite3.Database): SchemaDescription {
  const master = conn
    .prepare("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")
    .all() as MasterRow[];
  const description: SchemaDescription = { tables: {}, indexes: {}, triggers: {} };
  for (const row of master) {
    if (row.type === 'table' && row.name !== LEDGER_TABLE) {
      description.tables[row.name] = describeTable(conn, row.name);
    } else if (row.type === 'index' && row.sql) {
      description.indexes[row.name] = describeIndex(conn, row);
    } else if (row.type === 'trigger' && row.sql) {
      description.triggers[row.name] = describeTrigger(row.tbl_name, row.sql);
    }
  }
  return description;
}

/**
 * The golden file and a dump agree when this says so: conditions are compared without
 * regard to blanks or letter case outside quoted strings.
 */
export function comparable(schema: SchemaDescription): SchemaDescription {
  const indexes: Record<string, IndexDescription> = {};
  for (const [name, index] of Object.entries(schema.indexes)) {
    indexes[name] = index.where === undefined ? index : { ...index, where: canonicalSql(index.where) };
  }
  const triggers: Record<string, TriggerDescription> = {};
  for (const [name, trigger] of Object.entries(schema.triggers)) {
    triggers[name] = trigger.when === undefined ? trigger : { ...trigger, when: canonicalSql(trigger.when) };
  }
  return { tables: schema.tables, indexes, triggers };
}

export function canonicalSql(sql: string): string {
  return sql
    .split(/('(?:[^']|'')*')/)
    .map((part, i) => (i % 2 === 1 ? part : part.replace(/\s+/g, '').toLowerCase()))
    .join('');
}

function describeTable(conn: BetterSqlite3.Database, table: string): TableDescription {
  const columns = conn.prepare('SELECT * FROM pragma_table_xinfo(?) WHERE hidden = 0').all(table) as {
    name: string; type: string; notnull: number; dflt_value: string | null; pk: number;
  }[];
  const described: TableDescription = {
    primaryKey: columns.filter((c) => c.pk > 0).sort((a, b) => a.pk - b.pk).map((c) => c.name),
    columns: Object.fromEntries(columns.map((c) => [c.name,
      c.type + (c.notnull ? ' NOT NULL' : '') + (c.dflt_value === null ? '' : ` DEFAULT ${c.dflt_value}`)])),
  };

  const unique = (conn.prepare('SELECT name FROM pragma_index_list(?) WHERE origin = ?').all(table, 'u') as { name: string }[])
    .map((index) => keyColumns(conn, index.name))
    .sort();
  if (unique.length) described.unique = unique;

  const references = conn.prepare('SELECT * FROM pragma_foreign_key_list(?) ORDER BY id, seq').all(table) as {
    id: number; table: string; from: string; to: string | null; on_delete: string; on_update: string;
  }[];
  const byId = new Map<number, typeof references>();
  for (const r of references) byId.set(r.id, [...(byId.get(r.id) ?? []), r]);
  const foreignKeys = [...byId.values()].map((parts) => {
    const first = parts[0]!;
    return `${parts.map((p) => p.from).join(', ')} -> ${first.table}(${parts.map((p) => p.to ?? '').join(', ')})`
      + (first.on_delete === 'NO ACTION' ? '' : ` ON DELETE ${first.on_delete}`)
      + (first.on_update === 'NO ACTION' ? '' : ` ON UPDATE ${first.on_update}`);
  }).sort();
  if (foreignKeys.length) described.foreignKeys = foreignKeys;
  return described;
}

function describeIndex(conn: BetterSqlite3.Database, row: MasterRow): IndexDescription {
  const listed = conn.prepare('SELECT "unique", partial FROM pragma_index_list(?) WHERE name = ?')
    .get(row.tbl_name, row.name) as { unique: number; partial: number };
  const described: IndexDescription = { table: row.tbl_name, columns: keyColumns(conn, row.name) };
  if (listed.unique) described.unique = true;
  if (listed.partial) described.where = collapse(/\bWHERE\b([\s\S]*)$/i.exec(row.sql ?? '')?.[1] ?? '');
  return described;
}

function keyColumns(conn: BetterSqlite3.Database, index: string): string[] {
  const parts = conn.prepare('SELECT name, "desc" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno').all(index) as {
    name: string | null; desc: number;
  }[];
  return parts.map((p) => (p.name ?? '<expresión>') + (p.desc ? ' DESC' : ''));
}

function describeTrigger(table: string, sql: string): TriggerDescription {
  const timing = /\b(BEFORE|AFTER|INSTEAD\s+OF)\s+(INSERT|UPDATE|DELETE)\b/i.exec(sql);
  const when = /\bWHEN\b([\s\S]*?)\bBEGIN\b/i.exec(sql)?.[1];
  const described: TriggerDescription = {
    table,
    timing: timing ? collapse(`${timing[1]} ${timing[2]}`).toUpperCase() : '?',
  };
  if (when !== undefined) described.when = collapse(when);
  return described;
}

function collapse(sql: string): string {
  return sql.replace(/\s+/g, ' ').trim();
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const file = process.argv[2];
  if (!file) {
    console.error('Uso: schema-description.ts ruta/a/pos.db');
    process.exit(2);
  }
  const conn = new BetterSqlite3(file, { readonly: true, fileMustExist: true });
  console.log(JSON.stringify(describeSchema(conn), null, 2));
  conn.close();
}
