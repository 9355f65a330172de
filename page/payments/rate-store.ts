// The governing-rate rule applied to the local rates and holidays: which exchange
// rate governs a Caracas business day. The SQL lives in page/local-db/rates.ts.
import { findExchangeRates, findLocalBankHolidays } from '../local-db/rates';
import { todayInCaracas } from '../model/caracas-date';
import { rateForDay, type ExchangeRate, type RateForDay } from './governing-rate';

/** The rule applied to the pair's local rows and holidays, read together. */
export async function findTasaQueRige(from = 'USD', to = 'VES', dia: string = todayInCaracas()): Promise<RateForDay> {
  const [rows, holidays] = await Promise.all([findExchangeRates(from, to), findLocalBankHolidays()]);
  return rateForDay<ExchangeRate>(rows, dia, holidays);
}

/** Today's governing rate row in Caracas, or null when none is known locally. */
export async function findOperationalRate(from = 'USD', to = 'VES'): Promise<ExchangeRate | null> {
  return (await findTasaQueRige(from, to)).tasa;
}
