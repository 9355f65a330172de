// The page's one picture of the connection to the back end, kept in the query cache
// under `connectivityQueryKey`: every call of the synchroniser and of the sale flow
// records its outcome here, and the top bar shows it. Synchronous; no requests here.
import { useQuery } from '@tanstack/react-query';
import { isNetworkError, isServerTardando } from '../backend/errors';
import { queryClient } from '../shell/query-client';

/** Who marked the server slow: the upload pass, the heartbeat or the sale posting. */
export type SlowSetter = 'cola' | 'latido' | 'venta';

export interface ConnectivityState {
  /** The last network call reached the back end. */
  online: boolean;
  /** Epoch ms of the last recorded outcome (0 at start). */
  lastCheckAt: number;
  /** Epoch ms of the last call that reached the back end. */
  lastSuccessAt: number | null;
  /** A time-out, 502, 503 or 504: the back end is there but too slow or restarting. */
  servidorLento?: boolean;
  servidorLentoPor?: SlowSetter;
}

export const connectivityQueryKey = ['connectivity'] as const;
export const AVISO_SERVIDOR_LENTO = 'El servidor está tardando; la venta quedó guardada y se sube sola';
export const AVISO_SERVIDOR_LENTO_ID = 'servidor-lento';

const initialState = (): ConnectivityState => ({ online: true, lastCheckAt: 0, lastSuccessAt: null });

// Module state that must outlive the React tree: screens and loops register here.
const connectionBackListeners = new Set<() => void>();

const stored = (): ConnectivityState | undefined => queryClient.getQueryData<ConnectivityState>(connectivityQueryKey);
const store = (state: ConnectivityState): void => void queryClient.setQueryData(connectivityQueryKey, state);

/** Runs `listener` each time the connection comes back; answers the function that removes it. */
export function alVolverLaConexion(listener: () => void): () => void {
  connectionBackListeners.add(listener);
  return () => {
    connectionBackListeners.delete(listener);
  };
}

export function setConnectivityOnline(): void {
  const before = stored();
  if (before && !before.online) {
    for (const listener of [...connectionBackListeners]) {
      try {
        listener();
      } catch (error) {
        console.error('[conectividad] un aviso de «volvió la conexión» falló:', error);
      }
    }
  }
  const now = Date.now();
  const current = stored() ?? initialState();
  const next: ConnectivityState = { online: true, lastCheckAt: now, lastSuccessAt: now };
  if (current.servidorLento) {
    next.servidorLento = true;
    if (current.servidorLentoPor) next.servidorLentoPor = current.servidorLentoPor;
  }
  store(next);
}

export function setConnectivityOffline(): void {
  const current = stored() ?? initialState();
  store({ online: false, lastCheckAt: Date.now(), lastSuccessAt: current.lastSuccessAt ?? null });
}

/** An existing mark stays with its first setter. */
export function setServerSlow(setter: SlowSetter): void {
  const current = stored() ?? initialState();
  if (current.servidorLento) return;
  store({ ...current, servidorLento: true, servidorLentoPor: setter });
}

/** The heartbeat clears only its own mark; the pass and the sale clear any. */
export function setServerResponsive(setter: SlowSetter): void {
  const current = stored();
  if (!current?.servidorLento) return;
  if (setter === 'latido' && current.servidorLentoPor !== 'latido') return;
  const { servidorLento: _slow, servidorLentoPor: _by, ...rest } = current;
  store({ ...rest, servidorLento: false });
}

export function isCurrentlyOnline(): boolean {
  return stored()?.online ?? true;
}

export function useConnectivity(): ConnectivityState {
  const { data } = useQuery({
    queryKey: connectivityQueryKey,
    queryFn: () => stored() ?? initialState(),
    initialData: initialState,
    staleTime: Infinity,
    refetchOnMount: false,
    refetchOnWindowFocus: false,
  });
  return data;
}

/** After a failed call: a slow server, a lost network, or a back end that answered. */
export function recordCallOutcome(failure: unknown, setter: SlowSetter): void {
  if (isServerTardando(failure)) setServerSlow(setter);
  else if (isNetworkError(failure)) setConnectivityOffline();
  else setConnectivityOnline();
}

/** Between the rows of an upload pass: true ends the pass, false means the row was refused. */
export function recordConnectionFailure(failure: unknown): boolean {
  if (isServerTardando(failure)) {
    setServerSlow('cola');
    return true;
  }
  if (isNetworkError(failure)) {
    setConnectivityOffline();
    return true;
  }
  return false;
}

/** Tests only: back to the initial state, no listeners. */
export function resetConnectivityForTests(): void {
  connectionBackListeners.clear();
  queryClient.removeQueries({ queryKey: connectivityQueryKey });
}
