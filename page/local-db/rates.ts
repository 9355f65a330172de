// Reads and writes of `exchange_rates` and `bank_holidays`. Which rate governs a day
// is decided in page/payments from what these return.
import { execute, select } from './db';

/** A row of `exchange_rates`. */
export interface ExchangeRateRow {
  id: string;
  currency_from: string;
  currency_to: string;
  source: string;
  /** Bolivars per unit of currency_from. */
  rate: number;
  /** First 10 characters are the YYYY-MM-DD the rate governs. */
  effective_date: string;
  is_overridden: number;
  created_at: string;
}

export interface BankHoliday {
  date: string;
  name: string;
}

const PLAIN_DATE = /^\d{4}-\d{2}-\d{2}$/;

/** Every local rate of the pair, whatever its source or day. */
export function findExchangeRates(from: string, to: string): Promise<ExchangeRateRow[]> {
  return select<ExchangeRateRow>('SELECT * FROM exchange_rates WHERE currency_from = ? AND currency_to = ?', [from, to]);
}

/** The holiday dates (YYYY-MM-DD). */
export async function findLocalBankHolidays(): Promise<Set<string>> {
  const rows = await select<{ date: string }>('SELECT date FROM bank_holidays');
  return new Set(rows.map((r) => String(r.date).slice(0, 10)));
}

function checkedHolidays(holidays: readonly BankHoliday[]): [string, string][] {
  return holidays.map((h, i) => {
    const date = typeof h?.date === 'string' ? h.date.slice(0, 10) : '';
    if (!PLAIN_DATE.test(date) || typeof h.name !== 'string') {
      throw new Error(`Feriado bancario inválido en la posición ${i}: ${JSON.stringify(h)}; no se cambió ningún feriado.`);
    }
    return [date, h.name];
  });
}

/**
 * Makes the local holidays exactly the given list. Upsert first, then delete the
 * dates not in the list: each is one statement, so a failure at any point leaves
 * the old set or a superset of the new one, never an empty or partial calendar.
 */
export async function replaceLocalBankHolidays(holidays: readonly BankHoliday[]): Promise<void> {
  const rows = checkedHolidays(holidays);
  // The whole list as one bound value: no bound-value limit, one statement each way.
  const asJson = JSON.stringify(rows);
  if (rows.length > 0) {
    await execute(
      `INSERT INTO bank_holidays (date, name)
       SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?) WHERE true
       ON CONFLICT(date) DO UPDATE SET name = excluded.name`,
      [asJson],
    );
  }
  await execute(
    `DELETE FROM bank_holidays WHERE date NOT IN (SELECT json_extract(value, '$[0]') FROM json_each(?))`,
    [asJson],
  );
}
