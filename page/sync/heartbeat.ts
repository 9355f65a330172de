// The heartbeat: a periodic beat against the back end (the bootstrap in its periodic
// mode, handed in as `latido`), then the cash-control journals. Doubling back-off from
// 1 to 10 minutes, the server's Retry-After honoured in full up to a timer's limit.
import { useEffect } from 'react';
import { aplicarPreciosQueEntraronEnVigencia } from '../local-db/scheduled-prices';
import { queryClient } from '../shell/query-client';
import { recordCallOutcome, setConnectivityOffline, setConnectivityOnline, setServerResponsive } from './connectivity';
import { backoffDelay, retryAfterMs, timerDelay, withJitter } from './delays';
import { subirLoDeLaCaja } from './journal-upload';
import { refrescarLoSincronizado } from './last-sync';
import { RECONNECT_SPREAD_MS } from './upload-loop';

export const HEARTBEAT_BASE_MS = 60_000;
export const HEARTBEAT_CAP_MS = 600_000;
export const FIRST_BEAT_MS = 5_000;

/** One beat's work against the back end for this branch and till; throws when it fails. */
export type Latido = (branchId: string, terminalId: string | null) => Promise<void>;

async function applyPricesInForce(): Promise<void> {
  let applied = 0;
  try {
    applied = await aplicarPreciosQueEntraronEnVigencia();
  } catch {
    applied = 0;
  }
  if (applied > 0) refrescarLoSincronizado(queryClient);
}

export function useBackgroundCatalogSync(branchId: string | null | undefined, terminalId: string | null, latido: Latido): void {
  useEffect(() => {
    if (!branchId) return;
    let stopped = false;
    let running = false;
    let failures = 0;
    let retryAfter: number | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const schedule = (ms: number) => {
      clearTimeout(timer);
      timer = setTimeout(() => void beat(), timerDelay(ms));
    };
    const beat = async () => {
      if (running) return;
      running = true;
      try {
        await applyPricesInForce();
        await latido(branchId, terminalId);
        failures = 0;
        retryAfter = null;
        setConnectivityOnline();
        setServerResponsive('latido');
        refrescarLoSincronizado(queryClient);
        await subirLoDeLaCaja().catch((error: unknown) =>
          console.warn('[sync] no se pudo subir lo de la caja tras el latido:', error instanceof Error ? error.message : error));
      } catch (failure) {
        recordCallOutcome(failure, 'latido');
        failures += 1;
        retryAfter = retryAfterMs(failure);
      } finally {
        running = false;
      }
      if (stopped) return;
      schedule(withJitter(Math.max(backoffDelay(HEARTBEAT_BASE_MS, failures, HEARTBEAT_CAP_MS), retryAfter ?? 0)));
    };

    schedule(FIRST_BEAT_MS + Math.random() * 20_000);
    if (typeof navigator !== 'undefined' && navigator.onLine === false) setConnectivityOffline();
    const onOffline = () => setConnectivityOffline();
    const onOnline = () => {
      failures = 0;
      if (!stopped) schedule(Math.random() * RECONNECT_SPREAD_MS);
    };
    window.addEventListener('offline', onOffline);
    window.addEventListener('online', onOnline);
    return () => {
      stopped = true;
      clearTimeout(timer);
      window.removeEventListener('offline', onOffline);
      window.removeEventListener('online', onOnline);
    };
  }, [branchId, terminalId, latido]);
}
