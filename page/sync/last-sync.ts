// The time of the last reference-data pull (`lastSyncQueryKey`) and the queries that
// show synchronised data, refreshed together when a pull or a price change lands.
import { useQuery, type QueryClient } from '@tanstack/react-query';
import { earliestPulledAt } from '../local-db/sync-metadata';

export const lastSyncQueryKey = ['local-db', 'last-sync'] as const;

const SYNCHRONISED_KEYS = [
  lastSyncQueryKey,
  ['catalog-browse'],
  ['exchange-rate'],
  ['payment-methods'],
  ['bank-accounts'],
  ['servicios-de-pago'],
  ['ubicaciones-de-la-caja'],
  ['productos-para-ofrecer'],
] as const;

export function refrescarLoSincronizado(client: QueryClient): void {
  for (const queryKey of SYNCHRONISED_KEYS) void client.invalidateQueries({ queryKey });
}

// The sets a sale cannot do without: the oldest of their pulls is the age of the till's data.
const SETS_THAT_AGE = ['products', 'customers', 'exchange_rates', 'inventory_lots'] as const;

/** ISO time of the oldest last pull among products, customers, rates and lots; null when none. */
export function getLastBootstrapAt(): Promise<string | null> {
  return earliestPulledAt(SETS_THAT_AGE);
}

export function useLastSync() {
  return useQuery({
    queryKey: lastSyncQueryKey,
    queryFn: getLastBootstrapAt,
    refetchInterval: 30_000,
    staleTime: 10_000,
    networkMode: 'always',
  });
}
