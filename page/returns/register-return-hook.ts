// `useRegisterReturn`: the posting rule of a return as a mutation of the page's query cache.
// Never retried by the cache; after any answer the shift, the queue counter and the
// counter's catalogue read again.
import { useMutation, useQueryClient } from '@tanstack/react-query';
import type { ReturnTicketPayload } from '../model/ticket-payload';
import { AFTER_SALE_KEYS } from '../sales/register-sale-hook';
import { registerReturn, type RegisterReturnResult } from './register-return';

export function useRegisterReturn() {
  const client = useQueryClient();
  return useMutation<RegisterReturnResult, unknown, ReturnTicketPayload>({
    mutationFn: (payload) => registerReturn(payload),
    retry: false,
    onSettled: () => {
      for (const queryKey of AFTER_SALE_KEYS) void client.invalidateQueries({ queryKey });
    },
  });
}
