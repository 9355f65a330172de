// The page's one query cache. Queries and mutations run whatever the network state:
// most read the local database, and a query paused "offline" is a frozen counter.
import { QueryClient } from '@tanstack/react-query';

export const queryClient = new QueryClient({
  defaultOptions: {
    queries: {
      networkMode: 'always',
      staleTime: 30_000,
      gcTime: 5 * 60_000,
      refetchOnWindowFocus: false,
      retry: 1,
    },
    mutations: { networkMode: 'always', retry: false },
  },
});
