// Exchange rates and bank holidays over real SQLite with the real migrations.
import { beforeEach, describe, expect, test } from 'vitest';
import { select } from './db';
import { findExchangeRates, findLocalBankHolidays, replaceLocalBankHolidays } from './rates';
import { useLocalDb } from './testing/use-local-db';

const currentDb = useLocalDb();

const holidays = () => select<{ date: string; name: string }>('SELECT date, name FROM bank_holidays ORDER BY date');

test("findExchangeRates answers the pair's rows, whatever their source or day", async () => {
  const insert = currentDb().connect().prepare(
    'INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES (?, ?, ?, ?, ?, ?)');
  insert.run('a', 'USD', 'VES', 'BCV', 36.5, '2025-03-07');
  insert.run('b', 'USD', 'VES', 'manual', 36.9, '2025-03-10');
  insert.run('c', 'EUR', 'VES', 'BCV', 39.1, '2025-03-11');
  const rows = await findExchangeRates('USD', 'VES');
  expect(rows.map((r) => [r.id, r.rate]).sort()).toEqual([['a', 36.5], ['b', 36.9]]);
  expect(rows[0]).toMatchObject({ currency_from: 'USD', is_overridden: 0 });
});

describe('replaceLocalBankHolidays', () => {
  beforeEach(() => {
    currentDb().connect().prepare("INSERT INTO bank_holidays VALUES ('2025-01-01', 'Año Nuevo'), ('2025-03-03', 'Carnaval')").run();
  });

  test('leaves exactly the given holidays, dates cut to the day', async () => {
    await replaceLocalBankHolidays([
      { date: '2025-03-03T00:00:00Z', name: 'Lunes de Carnaval' },
      { date: '2025-04-19', name: 'Declaración de la Independencia' },
    ]);
    expect(await holidays()).toEqual([
      { date: '2025-03-03', name: 'Lunes de Carnaval' },
      { date: '2025-04-19', name: 'Declaración de la Independencia' },
    ]);
    expect(await findLocalBankHolidays()).toEqual(new Set(['2025-03-03', '2025-04-19']));
  });

  test('takes more holidays than one statement may bind values', async () => {
    const many = Array.from({ length: 1000 }, (_, i) => ({
      date: new Date(Date.UTC(2020, 0, 1 + i)).toISOString().slice(0, 10),
      name: `F${i}`,
    }));
    await replaceLocalBankHolidays(many);
    expect(await holidays()).toHaveLength(1000);
  });

  // A trigger makes the engine refuse one statement, as a locked or full disk would.
  test.each([
    { name: 'the upsert', trigger: "BEFORE INSERT ON bank_holidays WHEN NEW.date = '2025-04-19'" },
    { name: 'the clean-up', trigger: 'BEFORE DELETE ON bank_holidays' },
  ])('a failure of $name never leaves the calendar empty or partial', async ({ trigger }) => {
    currentDb().connect().exec(`CREATE TRIGGER falla ${trigger} BEGIN SELECT RAISE(ABORT, 'database is locked'); END`);
    await expect(
      replaceLocalBankHolidays([{ date: '2025-05-01', name: 'Día del Trabajador' }, { date: '2025-04-19', name: '19 de abril' }]),
    ).rejects.toThrow(/database is locked/);
    const dates = (await holidays()).map((h) => h.date);
    expect(dates).toEqual(expect.arrayContaining(['2025-01-01', '2025-03-03']));
  });

  test('an invalid holiday is refused before anything changes', async () => {
    await expect(
      replaceLocalBankHolidays([{ date: '2025-04-19', name: 'ok' }, { date: '19/04/2025', name: 'mal' }]),
    ).rejects.toThrow(/Feriado bancario inválido/);
    expect(await holidays()).toHaveLength(2);
  });

  test('an empty list clears the calendar', async () => {
    await replaceLocalBankHolidays([]);
    expect(await holidays()).toEqual([]);
  });
});
