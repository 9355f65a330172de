// Reads and writes of `exchange_rates` and `bank_holidays` behind the governing-rate
// rule. The SQL runs through the local database's select/execute, handed in, so the
// same statements run on the host's SQL service and on SQLite in tests.
import { todayInCaracas } from './caracas-date';
import { rateForDay, type ExchangeRate, type RateForDay } from './governing-rate';

/** The two operations of the local database layer that these statements need. */
export interface SqlDb {
  select<T>(sql: string, values?: unknown[]): Promise<T[]>;
  execute(sql: string, values?: unknown[]): Promise<{ rowsAffected: number }>;
}

export interface BankHoliday {
  date: string;
  name: string;
}

const PLAIN_DATE = /^\d{4}-\d{2}-\d{2}$/;

function checkedHolidays(holidays: readonly BankHoliday[]): [string, string][] {
  return holidays.map((h, i) => {
    const date = typeof h?.date === 'string' ? h.date.slice(0, 10) : '';
    if (!PLAIN_DATE.test(date) || typeof h.name !== 'string') {
      throw new Error(`Feriado bancario inválido en la posición ${i}: ${JSON.stringify(h)}; no se cambió ningún feriado.`);
    }
    return [date, h.name];
  });
}

export function createRateStore(db: SqlDb) {
  /** The holiday dates (YYYY-MM-DD). */
  async function findLocalBankHolidays(): Promise<Set<string>> {
    const rows = await db.select<{ date: string }>('SELECT date FROM bank_holidays');
    return new Set(rows.map((r) => String(r.date).slice(0, 10)));
  }

  /**
   * Makes the local holidays exactly the given list. Upsert first, then delete the
   * dates not in the list: each is one statement, so a failure at any point leaves
   * the old set or a superset of the new one, never an empty or partial calendar.
   */
  async function replaceLocalBankHolidays(holidays: readonly BankHoliday[]): Promise<void> {
    const rows = checkedHolidays(holidays);
    const asJson = JSON.stringify(rows);
    if (rows.length > 0) {
      await db.execute(
        `INSERT INTO bank_holidays (date, name)
         SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?) WHERE true
         ON CONFLICT(date) DO UPDATE SET name = excluded.name`,
        [asJson],
      );
    }
    await db.execute(
      `DELETE FROM bank_holidays WHERE date NOT IN (SELECT json_extract(value, '$[0]') FROM json_each(?))`,
      [asJson],
    );
  }

  /** The rule applied to the pair's local rows and holidays, read together. */
  async function findTasaQueRige(from = 'USD', to = 'VES', dia: string = todayInCaracas()): Promise<RateForDay> {
    const [rows, holidays] = await Promise.all([
      db.select<ExchangeRate>('SELECT * FROM exchange_rates WHERE currency_from = ? AND currency_to = ?', [from, to]),
      findLocalBankHolidays(),
    ]);
    return rateForDay(rows, dia, holidays);
  }

  /** Today's governing rate row in Caracas, or null when none is known locally. */
  async function findOperationalRate(from = 'USD', to = 'VES'): Promise<ExchangeRate | null> {
    return (await findTasaQueRige(from, to)).tasa;
  }

  return { findLocalBankHolidays, replaceLocalBankHolidays, findTasaQueRige, findOperationalRate };
}
