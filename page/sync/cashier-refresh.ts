// Keeps the offline cashier list fresh (who may sign in without the back end) and
// tells the session which users are still active: a check 10 s after start, then
// every 30 s, a network pull at most every 2 minutes unless forced.
import { useEffect } from 'react';
import { upsertLocalCashiers, type IncomingCashier } from '../local-db/staff';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isNetworkError, isServerTardando } from '../backend/errors';
import { roleName } from '../model/user-record';
import { alVolverLaConexion, setConnectivityOffline, setConnectivityOnline } from './connectivity';

export type CajerosListener = (activeIds: ReadonlySet<string>) => void;

export const CAJEROS_CADA_MS = 120_000;
export const PRIMERA_REVISION_MS = 10_000;
export const REVISION_CADA_MS = 30_000;
export const LISTA_ILEGIBLE = 'La lista de cajeros llegó ilegible: se conserva la que había.';

const listeners = new Set<CajerosListener>();
let lastRefreshAt: number | null = null;
let inFlight: Promise<number> | null = null;

/** Tests only: forget the last refresh, the pull in flight and every listener. */
export function resetCashierRefreshForTests(): void {
  listeners.clear();
  lastRefreshAt = null;
  inFlight = null;
}

export function alRefrescarCajeros(listener: CajerosListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const texts = (value: unknown): string[] | null =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : null;

/** An entry fit to store for offline sign-in (it needs an id and a hash); null otherwise. */
function toIncomingCashier(entry: Record<string, unknown>, id: string): IncomingCashier | null {
  const passwordHash = text(entry.passwordHash);
  if (!passwordHash) return null;
  return {
    id,
    email: text(entry.email),
    username: text(entry.username),
    fullName: text(entry.fullName) ?? text(entry.username) ?? '',
    role: roleName(entry.role) ?? '',
    authorizedBranchIds: texts(entry.authorizedBranchIds),
    permissions: texts(entry.permissions),
    passwordHash,
  };
}

const idOf = (entry: unknown): string | null => {
  if (typeof entry !== 'object' || entry === null) return null;
  const id = (entry as { id?: unknown }).id;
  return typeof id === 'number' ? String(id) : text(id);
};

/**
 * Pulls the list and stores it; answers how many cashiers came. Every listed id
 * counts as active, even one whose entry cannot be stored: a malformed entry
 * must never sign its user out.
 */
export async function pullCashiers(): Promise<number> {
  let body: unknown;
  try {
    ({ data: body } = await apiClient.get<unknown>(API_ENDPOINTS.authPin.cashiers));
  } catch (error) {
    if (getHttpStatus(error) === 404) {
      console.warn('[bootstrap] /v1/auth/cashiers no disponible en backend; login offline deshabilitado.');
      return 0;
    }
    throw error;
  }
  if (!Array.isArray(body)) throw new Error(LISTA_ILEGIBLE);
  if (body.length === 0) {
    console.warn('[cajeros] el servidor respondió una lista vacía: se conserva la que había.');
    lastRefreshAt = Date.now();
    return 0;
  }
  const activeIds = new Set<string>();
  const storable: IncomingCashier[] = [];
  for (const entry of body) {
    const id = idOf(entry);
    if (!id) continue;
    activeIds.add(id);
    const cashier = toIncomingCashier(entry as Record<string, unknown>, id);
    if (cashier) storable.push(cashier);
  }
  if (storable.length < body.length) {
    console.warn('[cajeros]', `${body.length - storable.length} entrada(s) de la lista sin id o sin clave: no se guardan para entrar sin conexión`);
  }
  // A list whose every entry is unusable would empty the table: keep the one there was.
  if (storable.length > 0) await upsertLocalCashiers(storable);
  lastRefreshAt = Date.now();
  for (const listener of [...listeners]) {
    try {
      listener(activeIds);
    } catch (error) {
      console.error('[cajeros] un oyente falló:', error instanceof Error ? error.message : String(error));
    }
  }
  return body.length;
}

/**
 * null: skipped (refreshed less than 2 minutes ago and not forced); true: the back
 * end answered (even with a refusal); false: no connection or a server too slow.
 */
export async function refrescarCajeros(forzar: boolean): Promise<boolean | null> {
  if (!forzar && lastRefreshAt !== null && Date.now() - lastRefreshAt < CAJEROS_CADA_MS) return null;
  if (!inFlight) {
    const attempt = pullCashiers().finally(() => {
      if (inFlight === attempt) inFlight = null;
    });
    inFlight = attempt;
  }
  try {
    await inFlight;
    return true;
  } catch (error) {
    if (isServerTardando(error) || isNetworkError(error)) return false;
    console.warn('[cajeros] no se pudo refrescar la lista; se queda la que había:', error instanceof Error ? error.message : String(error));
    return true;
  }
}

/**
 * While enabled (the till is paired): a check after 10 s, then every 30 s, and a
 * forced one when the connection or the browser's network comes back. Each answer
 * is recorded in the connectivity state: the cheapest sign that the back end is there.
 */
export function useCajerosAlDia(enabled: boolean): void {
  useEffect(() => {
    if (!enabled) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const check = (forzar: boolean) => {
      void refrescarCajeros(forzar)
        .then((reached) => {
          if (stopped || reached === null) return;
          if (reached) setConnectivityOnline();
          else setConnectivityOffline();
        })
        .catch(() => null);
    };
    const schedule = (ms: number) => {
      timer = setTimeout(() => {
        if (stopped) return;
        check(false);
        schedule(REVISION_CADA_MS);
      }, ms);
    };
    schedule(PRIMERA_REVISION_MS);
    const onOnline = () => check(true);
    window.addEventListener('online', onOnline);
    const stopListening = alVolverLaConexion(() => check(true));
    return () => {
      stopped = true;
      clearTimeout(timer);
      window.removeEventListener('online', onOnline);
      stopListening();
    };
  }, [enabled]);
}
