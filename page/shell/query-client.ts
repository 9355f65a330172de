// The page's one query cache. Queries and mutations run whatever the network state:
// most read the local database, and a query paused "offline" is a frozen counter.
//
// How screens keep data: whatever a screen shows from the back end or the local database
// is a query of this cache, never component or module state. Each room owns one key
// factory (`terminalKeys` in page/session/query-keys.ts, `lastSyncQueryKey` in page/sync)
// whose keys hold every variable the query reads; the room exports the query (its
// `queryOptions` or a hook) beside the request. A write is a mutation that marks the keys
// it changes stale, or sets them (`setQueryData`) when it knows the new value. Module-level
// state is kept only for a value that must outlive the page's React tree.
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
