// `useRegisterSale`: the posting rule as a mutation of the page's query cache. A write is
// never retried by the cache (the checkout decides); after any answer the shift, the
// queue counter and the counter's catalogue read again.
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { cashSessionKeys } from '../cash/shift-keys';
import type { RegisterSaleResult, SaleTicketPayload } from '../model/ticket-payload';
import { pendingCountQueryKey } from '../sync/pending-count';
import { registerSale } from './register-sale';

export const AFTER_SALE_KEYS = [cashSessionKeys.all, pendingCountQueryKey, ['catalog-browse']] as const;

export function useRegisterSale() {
  const client = useQueryClient();
  return useMutation<RegisterSaleResult, unknown, SaleTicketPayload>({
    mutationFn: (payload) => registerSale(payload),
    retry: false,
    // Marked stale without waiting for the refetch: the finished ticket opens at once.
    onSuccess: () => {
      for (const queryKey of AFTER_SALE_KEYS) void client.invalidateQueries({ queryKey });
    },
  });
}
