// The shift's queries and mutations for the screens: each wraps one operation of
// cash-session.ts or shift-operations.ts, and every write marks the shift and the
// pending count stale.
import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { pendingCountQueryKey } from '../sync/pending-count';
import { fetchCurrentCashSession, fetchXReport, type XReport } from './cash-session';
import { getLocalXReport } from './offline-x-report';
import { cashSessionKeys } from './shift-keys';
import { closeCashSession, openCashSession, registerCashMovement } from './shift-operations';

export function useCurrentCashSessionQuery(terminalId: string | null | undefined) {
  return useQuery({
    queryKey: cashSessionKeys.current(terminalId ?? ''),
    queryFn: () => fetchCurrentCashSession(terminalId ?? ''),
    enabled: !!terminalId,
    staleTime: 10_000,
  });
}

export function useXReportQuery(sessionId: string | null | undefined) {
  return useQuery({
    queryKey: cashSessionKeys.xReport(sessionId ?? ''),
    queryFn: () => fetchXReport(sessionId ?? ''),
    enabled: !!sessionId,
    staleTime: 5_000,
  });
}

/** The drawer's figures: the local X report first (it sees what is not uploaded), else the server's. */
export function useGavetaDeLaCaja(sessionId: string | null | undefined) {
  return useQuery({
    queryKey: cashSessionKeys.gaveta(sessionId ?? ''),
    queryFn: async (): Promise<XReport | null> => (await getLocalXReport(sessionId ?? '')) ?? (await fetchXReport(sessionId ?? '')),
    enabled: !!sessionId,
    staleTime: Infinity,
  });
}

const afterShiftWrite = (client: QueryClient) => Promise.all([
  client.invalidateQueries({ queryKey: cashSessionKeys.all }),
  client.invalidateQueries({ queryKey: pendingCountQueryKey }),
]);

export function useOpenCashSessionMutation() {
  const client = useQueryClient();
  // Settled, not only succeeded: a 409 also means the shift queries are out of date.
  return useMutation({ mutationFn: openCashSession, onSettled: () => afterShiftWrite(client) });
}

export function useCloseCashSessionMutation() {
  const client = useQueryClient();
  return useMutation({ mutationFn: closeCashSession, onSuccess: () => afterShiftWrite(client) });
}

export function useCashMovementMutation() {
  const client = useQueryClient();
  return useMutation({ mutationFn: registerCashMovement, onSuccess: () => afterShiftWrite(client) });
}
