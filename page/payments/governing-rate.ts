// The one rule that picks the exchange rate governing a day: weekends and bank
// holidays sell at the next business day's rate; when that is not known yet, the
// latest earlier rate governs provisionally. Pure: rows and holidays come in.
import type { ExchangeRateRow } from '../local-db/rates';
import { todayInCaracas } from '../model/caracas-date';

/** A row of `exchange_rates`, as the local database answers it. */
export type ExchangeRate = ExchangeRateRow;

export interface RateForDay<R = ExchangeRate> {
  dia: string;
  diaHabil: boolean;
  fechaRequerida: string;
  tasa: R | null;
  fechaAplicada: string | null;
  provisional: boolean;
}

/** A run of holidays longer than this (a data error) stops the search anyway. */
export const MAX_DIAS_HACIA_ADELANTE = 31;

const BCV = 'BCV';
const CHARGING_SOURCES: ReadonlySet<string> = new Set([BCV, 'manual']);
const PLAIN_DATE = /^\d{4}-\d{2}-\d{2}$/;

/** Midnight UTC of a YYYY-MM-DD, so that weekday and day steps never see a zone. */
function utcDay(date: string): Date {
  const d = new Date(`${date}T00:00:00Z`);
  if (!PLAIN_DATE.test(date) || Number.isNaN(d.getTime())) {
    throw new Error(`Fecha inválida para buscar la tasa: "${date}" (se espera AAAA-MM-DD).`);
  }
  return d;
}

const dateText = (d: Date): string => d.toISOString().slice(0, 10);

/** Neither Saturday nor Sunday nor a bank holiday. */
export function isBusinessDay(date: string, holidays: ReadonlySet<string>): boolean {
  const weekday = utcDay(date).getUTCDay();
  return weekday !== 0 && weekday !== 6 && !holidays.has(date);
}

/** The first business day on or after `dia`, at most 31 days ahead. */
export function fechaRequeridaPara(dia: string, holidays: ReadonlySet<string>): string {
  const current = utcDay(dia);
  for (let step = 0; step < MAX_DIAS_HACIA_ADELANTE && !isBusinessDay(dateText(current), holidays); step++) {
    current.setUTCDate(current.getUTCDate() + 1);
  }
  return dateText(current);
}

/** Rows whose source counts for charging ("BCV" or "manual"), in their order. */
export function soloTasasDeCobro<R extends { source: string }>(rows: readonly R[]): R[] {
  return rows.filter((r) => CHARGING_SOURCES.has(r.source));
}

type RateRow = Pick<ExchangeRate, 'source' | 'effective_date'>;

const dateOfRow = (row: RateRow): string | null => {
  const date = typeof row.effective_date === 'string' ? row.effective_date.slice(0, 10) : '';
  return PLAIN_DATE.test(date) ? date : null;
};

/** The later date wins; on one date "BCV" beats any other source; otherwise the first keeps its place. */
function preferred<R extends RateRow>(a: R | null, b: R): R {
  if (!a) return b;
  const da = dateOfRow(a)!;
  const db = dateOfRow(b)!;
  if (db > da) return b;
  if (db === da && b.source === BCV && a.source !== BCV) return b;
  return a;
}

/** The whole rule over rows already in hand. */
export function rateForDay<R extends RateRow>(
  rows: readonly R[],
  dia: string = todayInCaracas(),
  holidays: ReadonlySet<string> = new Set(),
): RateForDay<R> {
  const fechaRequerida = fechaRequeridaPara(dia, holidays);
  const diaHabil = isBusinessDay(dia, holidays);
  const candidates = soloTasasDeCobro(rows).filter((r) => dateOfRow(r) !== null);

  let exact: R | null = null;
  let earlier: R | null = null;
  for (const row of candidates) {
    const date = dateOfRow(row)!;
    if (date === fechaRequerida) exact = preferred(exact, row);
    else if (date < fechaRequerida) earlier = preferred(earlier, row);
    // Rows dated after the required day never govern.
  }
  if (exact) return { dia, diaHabil, fechaRequerida, tasa: exact, fechaAplicada: fechaRequerida, provisional: false };
  if (earlier) {
    return { dia, diaHabil, fechaRequerida, tasa: earlier, fechaAplicada: dateOfRow(earlier), provisional: true };
  }
  return { dia, diaHabil, fechaRequerida, tasa: null, fechaAplicada: null, provisional: false };
}

/** The governing row for the day, synchronous, for callers that already hold the rows. */
export function pickOperationalRate<R extends RateRow>(
  rows: readonly R[],
  dia: string = todayInCaracas(),
  holidays: ReadonlySet<string> = new Set(),
): R | null {
  return rateForDay(rows, dia, holidays).tasa;
}
