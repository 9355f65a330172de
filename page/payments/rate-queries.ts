// The governing dollar and euro rates as the screens read them (queries over the local
// rates, keyed by the Caracas day so they move to a new day by themselves), and the
// counter's record of a rate.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import type { ExchangeRateRow } from '../local-db/rates';
import { todayInCaracas } from '../model/caracas-date';
import type { RateForDay } from './governing-rate';
import { findTasaQueRige } from './rate-store';

export interface RateRecord {
  id: string;
  currencyFrom: string;
  currencyTo: string;
  source: string;
  rate: number;
  effectiveDate: string;
  isOverridden: boolean;
  createdAt: string;
  /** The business day whose rate was asked for. */
  fechaRequerida: string;
  diaHabil: boolean;
  /** An earlier day's rate stands in until the asked day's is known. */
  provisional: boolean;
}

/** The governing rate of a day as the counter's record; null when no rate governs. */
export function toRateRecord(governing: RateForDay<ExchangeRateRow>): RateRecord | null {
  const row = governing.tasa;
  if (!row) return null;
  return {
    id: row.id,
    currencyFrom: row.currency_from,
    currencyTo: row.currency_to,
    source: row.source,
    rate: row.rate,
    effectiveDate: row.effective_date,
    isOverridden: row.is_overridden === 1,
    createdAt: row.created_at,
    fechaRequerida: governing.fechaRequerida,
    diaHabil: governing.diaHabil,
    provisional: governing.provisional,
  };
}

/** The rate as a number when above 0; null otherwise. */
export function positiveRate(record: { rate: unknown } | null | undefined): number | null {
  const n = Number(record?.rate);
  return Number.isFinite(n) && n > 0 ? n : null;
}

export const rateKeys = {
  rate: (pair: 'USD-VES' | 'EUR-VES' | 'REPOSICION', today: string) => ['exchange-rate', pair, today] as const,
};

/** Re-read every 10 s so that the rate queries move to the new day by themselves. */
export const TODAY_REREAD_MS = 10_000;

/** The calendar day in Caracas, kept current. */
export function useTodayInCaracas(): string {
  const [today, setToday] = useState(() => todayInCaracas());
  useEffect(() => {
    const timer = setInterval(() => setToday(todayInCaracas()), TODAY_REREAD_MS);
    return () => clearInterval(timer);
  }, []);
  return today;
}

/** The query of a currency's governing rate in bolivars on a Caracas day. */
export const governingRateQuery = (from: 'USD' | 'EUR', today: string) => ({
  networkMode: 'always' as const,
  queryKey: rateKeys.rate(`${from}-VES`, today),
  queryFn: async () => toRateRecord(await findTasaQueRige(from, 'VES', today)),
  staleTime: 5 * 60_000,
});

function useGoverningRate(from: 'USD' | 'EUR') {
  return useQuery(governingRateQuery(from, useTodayInCaracas()));
}

export const useUsdVesRate = () => useGoverningRate('USD');
export const useEurVesRate = () => useGoverningRate('EUR');
