// The number of rows waiting in every upload queue and journal, as the top bar and the
// upload loop watch it (a query over the local database, refetched every 30 s).
import { useQuery } from '@tanstack/react-query';
import { countPendingTickets } from '../local-db/sale-queue';

export const pendingCountQueryKey = ['local-db', 'pending-count'] as const;

/** What a pass changes: the views that show queued rows, the shift and the store credit. */
export const AFTER_PASS_KEYS = [
  pendingCountQueryKey,
  ['pending-tickets-list'],
  ['pending-cash-ops-list'],
  ['cash-session'],
  ['store-credit-balance'],
] as const;

export function usePendingTicketsCount() {
  return useQuery({
    queryKey: pendingCountQueryKey,
    queryFn: countPendingTickets,
    refetchInterval: 30_000,
    staleTime: 5_000,
  });
}
