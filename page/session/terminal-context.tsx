// The branch and terminal every screen works for. The selection is a query of the page's
// cache (read from browser storage, terminal-selection.ts) and this provider its reader
// plus the actions that change it: a stored selection counts only when it names the
// paired till, and the branch's withholding flag is kept fresh.
import { hashKey, useQuery, useQueryClient } from '@tanstack/react-query';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { guardarCondicionDeLaSucursal } from '../local-db/till-store';
import { lastSyncQueryKey } from '../sync/last-sync';
import { useAuthContext } from './auth-context';
import { getTerminalPairing } from './pairing-store';
import { PROBLEMA_CAJA_SIN_RESOLVER, type Problem } from '../backend/problems';
import {
  branchRefreshedFromLocal,
  fetchCondicionDeLaSucursal,
  resolveTerminalSelection,
  selectionMatchesPairing,
  validateTerminalSelection,
} from './terminal-resolution';
import { terminalKeys } from './query-keys';
import { readStoredTerminalSelection, storeTerminalSelection, type TerminalSelection } from './terminal-selection';

export interface TerminalContextValue {
  selection: TerminalSelection | null;
  setSelection: (selection: TerminalSelection | null) => void;
  clear: () => void;
  problema: Problem | null;
  reintentar: () => void;
}

/** The branch condition is asked again this often (and on window focus). */
export const CONDICION_CADA_MS = 30_000;

export const condicionDeLaSucursalKey = terminalKeys.condicion;

const TerminalContext = createContext<TerminalContextValue | undefined>(undefined);

export function useTerminalContext(): TerminalContextValue {
  const value = useContext(TerminalContext);
  if (!value) throw new Error('useTerminalContext debe usarse dentro de <TerminalProvider>');
  return value;
}

/** Mounted inside `AuthProvider`: resolves once a cashier is signed in. */
export function TerminalProvider({ children }: { children: ReactNode }) {
  const { user, loading } = useAuthContext();
  return (
    <TerminalSelectionProvider signedInUserId={loading ? undefined : (user?.id ?? null)}>{children}</TerminalSelectionProvider>
  );
}

/**
 * The provider proper, told who is signed in: `undefined` while the session loads,
 * null when nobody is. Split from `TerminalProvider` so a test harness can drive it.
 */
export function TerminalSelectionProvider({
  signedInUserId,
  children,
}: {
  signedInUserId: string | null | undefined;
  children: ReactNode;
}) {
  const queryClient = useQueryClient();
  // Storage is read once into the cache; from then on the cache entry is the selection.
  const selection =
    useQuery({
      queryKey: terminalKeys.selection(),
      queryFn: readStoredTerminalSelection,
      initialData: readStoredTerminalSelection,
      staleTime: Infinity,
      gcTime: Infinity,
      networkMode: 'always',
    }).data ?? null;
  const [problema, setProblema] = useState<Problem | null>(null);
  // Until the pairing was read, a stored selection may belong to another till: not shown.
  const [pairingChecked, setPairingChecked] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const runRef = useRef(0);
  // The effects below read the selection as it is now, not as it was when they started.
  const heldSelection = useCallback(
    () => queryClient.getQueryData<TerminalSelection | null>(terminalKeys.selection()) ?? null,
    [queryClient],
  );

  const setSelection = useCallback(
    (next: TerminalSelection | null) => {
      storeTerminalSelection(next);
      queryClient.setQueryData(terminalKeys.selection(), next);
    },
    [queryClient],
  );
  const clear = useCallback(() => setSelection(null), [setSelection]);
  const reintentar = useCallback(() => setAttempt((n) => n + 1), []);

  // A stored selection of another till (or of a till no longer paired) is dropped at once.
  useEffect(() => {
    let live = true;
    getTerminalPairing()
      .catch(() => null)
      .then((pairing) => {
        if (!live) return;
        const current = heldSelection();
        if (current && !selectionMatchesPairing(current, pairing)) setSelection(null);
        setPairingChecked(true);
      });
    return () => {
      live = false;
    };
  }, [heldSelection, setSelection]);

  // Signing out empties the selection; a page that starts signed out keeps the stored one.
  const previousUser = useRef(signedInUserId);
  useEffect(() => {
    if (previousUser.current && signedInUserId === null) {
      setSelection(null);
      setProblema(null);
    }
    previousUser.current = signedInUserId;
  }, [signedInUserId, setSelection]);

  // Resolution or validation: when a cashier is signed in, and again on «Reintentar».
  useEffect(() => {
    if (!signedInUserId) return;
    const run = ++runRef.current;
    const current = () => run === runRef.current;
    setProblema(null);
    void (async () => {
      let pairing;
      try {
        pairing = await getTerminalPairing();
      } catch (error) {
        console.error('[caja]', 'no se pudo leer el emparejamiento:', error instanceof Error ? error.message : error);
        if (current()) setProblema(PROBLEMA_CAJA_SIN_RESOLVER);
        return;
      }
      if (!current()) return;
      let held = heldSelection();
      if (held && !selectionMatchesPairing(held, pairing)) {
        setSelection(null);
        held = null;
      }
      if (held) {
        const found = await validateTerminalSelection(held);
        if (!current() || !found) return;
        setSelection(null);
        setProblema(found);
        return;
      }
      const resolution = await resolveTerminalSelection(pairing);
      if (!current()) return;
      if ('selection' in resolution) setSelection(resolution.selection);
      else if ('problema' in resolution) setProblema(resolution.problema);
    })();
    return () => {
      runRef.current++;
    };
  }, [signedInUserId, attempt, heldSelection, setSelection]);

  const branchId = pairingChecked && signedInUserId ? (selection?.branch.id ?? null) : null;

  // The local branch row follows the reference-data pulls: merged each time the pull time changes.
  useEffect(() => {
    if (!branchId) return;
    const cache = queryClient.getQueryCache();
    const watched = hashKey(lastSyncQueryKey);
    let seen = cache.get(watched)?.state.data;
    return cache.subscribe((event) => {
      if (event.type !== 'updated' || event.query.queryHash !== watched) return;
      const value = event.query.state.data;
      if (Object.is(value, seen)) return;
      seen = value;
      const held = heldSelection();
      if (!held || held.branch.id !== branchId) return;
      branchRefreshedFromLocal(held).then(
        (merged) => {
          if (merged && heldSelection()?.branch.id === branchId) setSelection(merged);
        },
        (error: unknown) => console.warn('[caja]', 'no se pudo releer la sucursal guardada:', error instanceof Error ? error.message : error),
      );
    });
  }, [branchId, queryClient, heldSelection, setSelection]);

  const condicion = useQuery({
    queryKey: condicionDeLaSucursalKey(branchId ?? ''),
    queryFn: fetchCondicionDeLaSucursal,
    enabled: branchId !== null,
    refetchInterval: CONDICION_CADA_MS,
    refetchOnWindowFocus: true,
    retry: false,
  });

  useEffect(() => {
    const answer = condicion.data;
    const held = heldSelection();
    if (!answer || !held || answer.id !== held.branch.id) return;
    guardarCondicionDeLaSucursal(answer.id, answer.isWithholdingAgent).catch((error: unknown) =>
      console.warn('[caja]', 'no se guardó la condición de la sucursal:', error instanceof Error ? error.message : error),
    );
    if (held.branch.isWithholdingAgent !== answer.isWithholdingAgent) {
      setSelection({ ...held, branch: { ...held.branch, isWithholdingAgent: answer.isWithholdingAgent } });
    }
  }, [condicion.data, heldSelection, setSelection]);

  const shown = pairingChecked ? selection : null;
  const value = useMemo<TerminalContextValue>(
    () => ({ selection: shown, setSelection, clear, problema: shown ? null : problema, reintentar }),
    [shown, setSelection, clear, problema, reintentar],
  );
  return <TerminalContext.Provider value={value}>{children}</TerminalContext.Provider>;
}
