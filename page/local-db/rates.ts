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

/** A rate to keep for a pair, as the bootstrap maps it from the back end. */
export interface IncomingRate {
  id: string;
  source: string;
  rate: number;
  effectiveDate: string;
  isOverridden: boolean;
}

/**
 * Makes the pair's local rates exactly `rates`: upsert first (one rate per source and
 * day, so a newer id for the same day replaces the older), then delete the pair's rows
 * not listed. An interruption leaves old rates or a superset, never a pair without rates.
 */
export async function replaceLocalRatesOfPair(from: string, to: string, rates: readonly IncomingRate[]): Promise<void> {
  const asJson = JSON.stringify(rates.map((r) => [r.id, r.source, r.rate, r.effectiveDate, r.isOverridden ? 1 : 0]));
  await execute(
    `INSERT OR REPLACE INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date, is_overridden)
     SELECT json_extract(value, '$[0]'), ?, ?, json_extract(value, '$[1]'), json_extract(value, '$[2]'),
            json_extract(value, '$[3]'), json_extract(value, '$[4]') FROM json_each(?)`,
    [from, to, asJson],
  );
  await execute(
    `DELETE FROM exchange_rates WHERE currency_from = ? AND currency_to = ?
       AND id NOT IN (SELECT json_extract(value, '$[0]') FROM json_each(?))`,
    [from, to, asJson],
  );
}
