// The session of the signed-in cashier and its provider: restore at page load (with
// the shift rule), re-reading on demand, and the sign-out of a revoked cashier once
// no sale is under way.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { exposeToTests } from '../platform/test-host';
import { alRefrescarCajeros } from '../sync/cashier-refresh';
import { SESSION_EXPIRED_REASON_KEY, mayRestoreSession, readSession, setSaleInProgress, signOut } from './auth';
import { getRevocationState, onRevocationChange, setRevocado, type RevocationState } from './revocation';
import { readCachedUser, type SessionUser } from './session-user';
import { writeStored } from './token-storage';

export type { SessionUser } from './session-user';

export const REVOKED_TOAST_ID = 'cajero-revocado';
export const AVISO_REVOCADO_EN_VENTA =
  'Su usuario ya no está habilitado para esta caja. Termine esta venta: al terminarla, la caja cerrará su sesión.';

export interface AuthContextValue {
  user: SessionUser | null;
  checkUserSession: () => Promise<void>;
  loading: boolean;
  authenticated: boolean;
  unauthenticated: boolean;
}

const AuthContext = createContext<AuthContextValue | undefined>(undefined);

export function useAuthContext(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuthContext debe usarse dentro de <AuthProvider>');
  return value;
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<{ user: SessionUser | null; loading: boolean }>({ user: null, loading: true });
  const restored = useRef(false);
  const signingOut = useRef(false);

  const checkUserSession = useCallback(async () => {
    try {
      const user = await readSession();
      setState({ user, loading: false });
    } catch (error) {
      console.error('[sesion] no se pudo leer la sesión:', error instanceof Error ? error.message : String(error));
      setState({ user: null, loading: false });
    }
  }, []);

  useEffect(() => {
    if (restored.current) return;
    restored.current = true;
    void (async () => {
      if (await mayRestoreSession()) await checkUserSession();
      else setState({ user: null, loading: false });
    })();
  }, [checkUserSession]);

  // Each cashier-list refresh says whether the cached user is still among the active ones.
  useEffect(
    () =>
      alRefrescarCajeros((activeIds) => {
        const id = readCachedUser()?.id;
        setRevocado(Boolean(id) && !activeIds.has(id as string));
      }),
    [],
  );

  const signedIn = state.user !== null;
  useEffect(() => {
    if (!signedIn) return;
    const react = (s: RevocationState) => {
      if (s.revocado && s.ventaEnCurso) {
        toast.warning(AVISO_REVOCADO_EN_VENTA, { id: REVOKED_TOAST_ID, duration: Infinity });
        return;
      }
      toast.dismiss(REVOKED_TOAST_ID);
      if (!s.revocado || signingOut.current) return;
      signingOut.current = true; // the listener may fire again before the sign-out ends
      setRevocado(false);
      writeStored(SESSION_EXPIRED_REASON_KEY, 'revocado');
      void signOut()
        .catch(() => undefined)
        .finally(() => {
          signingOut.current = false;
          setState({ user: null, loading: false });
        });
    };
    react(getRevocationState());
    const stop = onRevocationChange(react);
    return () => {
      stop();
      toast.dismiss(REVOKED_TOAST_ID);
    };
  }, [signedIn]);

  useEffect(() => {
    // What the end-to-end tests drive before the screen that owns it exists.
    exposeToTests({ setSaleInProgress });
  }, []);

  const value = useMemo<AuthContextValue>(
    () => ({
      user: state.user,
      checkUserSession,
      loading: state.loading,
      authenticated: !state.loading && state.user !== null,
      unauthenticated: !state.loading && state.user === null,
    }),
    [state, checkUserSession],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
