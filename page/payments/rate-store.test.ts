import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { createRateStore, type SqlDb } from './rate-store';

// The two tables as the local schema declares them.
const SCHEMA = `
  CREATE TABLE exchange_rates (
    id TEXT PRIMARY KEY,
    currency_from TEXT NOT NULL,
    currency_to TEXT NOT NULL,
    source TEXT NOT NULL,
    rate REAL NOT NULL,
    effective_date TEXT NOT NULL,
    is_overridden INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
  );
  CREATE UNIQUE INDEX ux_exchange_rates_day ON exchange_rates (currency_from, currency_to, source, effective_date);
  CREATE TABLE bank_holidays (date TEXT PRIMARY KEY, name TEXT NOT NULL);
`;

let sqlite: Database.Database;
let failOn: RegExp | null;

/** select/execute over a real SQLite file, like the host's SQL service; `failOn` breaks one statement. */
const db: SqlDb = {
  async select<T>(sql: string, values: unknown[] = []) {
    return sqlite.prepare(sql).all(...values) as T[];
  },
  async execute(sql: string, values: unknown[] = []) {
    if (failOn?.test(sql)) throw new Error('database is locked');
    return { rowsAffected: sqlite.prepare(sql).run(...values).changes };
  },
};
const store = createRateStore(db);

const holidays = () =>
  sqlite.prepare('SELECT date, name FROM bank_holidays ORDER BY date').all() as { date: string; name: string }[];

beforeEach(() => {
  sqlite = new Database(':memory:');
  sqlite.exec(SCHEMA);
  failOn = null;
});
afterEach(() => sqlite.close());

describe('findTasaQueRige', () => {
  test("applies the rule to the pair's rows and the local holidays", async () => {
    const insert = sqlite.prepare(
      'INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES (?, ?, ?, ?, ?, ?)');
    insert.run('a', 'USD', 'VES', 'BCV', 36.5, '2025-03-07');
    insert.run('b', 'USD', 'VES', 'manual', 36.9, '2025-03-10');
    insert.run('c', 'EUR', 'VES', 'BCV', 39.1, '2025-03-11');
    insert.run('d', 'USD', 'VES', 'BCV', 37.2, '2025-03-12');
    sqlite.prepare("INSERT INTO bank_holidays VALUES ('2025-03-10', 'Carnaval')").run();

    // Saturday: Monday is a holiday, so Tuesday's rate is required; only earlier ones are known.
    const usd = await store.findTasaQueRige('USD', 'VES', '2025-03-08');
    expect(usd).toMatchObject({ diaHabil: false, fechaRequerida: '2025-03-11', fechaAplicada: '2025-03-10', provisional: true });
    expect(usd.tasa).toMatchObject({ id: 'b', rate: 36.9 });

    const eur = await store.findTasaQueRige('EUR', 'VES', '2025-03-08');
    expect(eur).toMatchObject({ provisional: false, tasa: { id: 'c' } });
    expect(await store.findLocalBankHolidays()).toEqual(new Set(['2025-03-10']));
  });

  test('no rows give no rate', async () =>
    expect(await store.findOperationalRate()).toBeNull());
});

describe('replaceLocalBankHolidays', () => {
  beforeEach(() => {
    sqlite.prepare("INSERT INTO bank_holidays VALUES ('2025-01-01', 'Año Nuevo'), ('2025-03-03', 'Carnaval')").run();
  });

  test('leaves exactly the given holidays, dates cut to the day', async () => {
    await store.replaceLocalBankHolidays([
      { date: '2025-03-03T00:00:00Z', name: 'Lunes de Carnaval' },
      { date: '2025-04-19', name: 'Declaración de la Independencia' },
    ]);
    expect(holidays()).toEqual([
      { date: '2025-03-03', name: 'Lunes de Carnaval' },
      { date: '2025-04-19', name: 'Declaración de la Independencia' },
    ]);
  });

  test('takes more holidays than one statement may bind values', async () => {
    const many = Array.from({ length: 1000 }, (_, i) => ({
      date: new Date(Date.UTC(2020, 0, 1 + i)).toISOString().slice(0, 10),
      name: `F${i}`,
    }));
    await store.replaceLocalBankHolidays(many);
    expect(holidays()).toHaveLength(1000);
  });

  test.each([
    { failing: /^\s*INSERT/, name: 'the upsert' },
    { failing: /^\s*DELETE/, name: 'the clean-up' },
  ])('a failure of $name never leaves the calendar empty or partial', async ({ failing }) => {
    failOn = failing;
    await expect(store.replaceLocalBankHolidays([{ date: '2025-04-19', name: '19 de abril' }])).rejects.toThrow();
    const dates = holidays().map((h) => h.date);
    expect(dates).toEqual(expect.arrayContaining(['2025-01-01', '2025-03-03']));
  });

  test('an invalid holiday is refused before anything changes', async () => {
    await expect(
      store.replaceLocalBankHolidays([{ date: '2025-04-19', name: 'ok' }, { date: '19/04/2025', name: 'mal' }]),
    ).rejects.toThrow(/Feriado bancario inválido/);
    expect(holidays()).toHaveLength(2);
  });

  test('an empty list clears the calendar', async () => {
    await store.replaceLocalBankHolidays([]);
    expect(holidays()).toEqual([]);
  });
});
