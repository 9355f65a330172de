// The query key of the time of the last reference-data pull. Screens that show
// synchronised data watch it; the query itself (`useLastSync`, refetched every
// 30 s) belongs with the background loops and fills this key when it exists.
export const lastSyncQueryKey = ['local-db', 'last-sync'] as const;
