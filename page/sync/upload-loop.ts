// The upload loop: passes while anything waits, back-to-back while rows keep leaving
// (the watched count changes and restarts the loop), backing off 20 s to 5 minutes
// when passes upload nothing, and a first pass within 20 s once the connection is back.
import { useEffect, useRef } from 'react';
import { queryClient } from '../shell/query-client';
import { useConnectivity } from './connectivity';
import { queueBackoff, withJitter } from './delays';
import { AFTER_PASS_KEYS, usePendingTicketsCount } from './pending-count';
import { syncPendingTickets } from './upload-pass';

export const RECONNECT_SPREAD_MS = 20_000;

export function useBackgroundSync(branchId?: string): void {
  const count = usePendingTicketsCount().data ?? 0;
  const { online } = useConnectivity();
  const failures = useRef(0);
  const wasOnline = useRef(online);

  useEffect(() => {
    const justBack = online && !wasOnline.current;
    wasOnline.current = online;
    if (count === 0) {
      failures.current = 0;
      return;
    }
    if (online) failures.current = 0;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const pass = async () => {
      try {
        const { synced, failed } = await syncPendingTickets(branchId);
        if (synced > 0) failures.current = 0;
        else if (failed > 0) failures.current += 1;
      } catch (error) {
        failures.current += 1;
        console.warn('[sync] la pasada de subida falló:', error instanceof Error ? error.message : error);
      }
      if (stopped) return;
      for (const queryKey of AFTER_PASS_KEYS) void queryClient.invalidateQueries({ queryKey });
      timer = setTimeout(() => void pass(), withJitter(queueBackoff(failures.current)));
    };
    // Tills coming back together must not all knock at the same second.
    if (justBack) timer = setTimeout(() => void pass(), Math.random() * RECONNECT_SPREAD_MS);
    else void pass();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [count, branchId, online]);
}
