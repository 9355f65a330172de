// The time of the last reference-data pull (`lastSyncQueryKey`) and the queries that
// show synchronised data, refreshed together when a pull or a price change lands.
import type { QueryClient } from '@tanstack/react-query';

export const lastSyncQueryKey = ['local-db', 'last-sync'] as const;

const SYNCHRONISED_KEYS = [
  lastSyncQueryKey,
  ['catalog-browse'],
  ['exchange-rate'],
  ['payment-methods'],
  ['bank-accounts'],
  ['servicios-de-pago'],
  ['ubicaciones-de-la-caja'],
] as const;

export function refrescarLoSincronizado(client: QueryClient): void {
  for (const queryKey of SYNCHRONISED_KEYS) void client.invalidateQueries({ queryKey });
}
