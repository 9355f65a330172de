// The session of the signed-in cashier and its provider.
// (Contract stub: the sign-in work fills it in.)
import { createContext, useContext, type ReactNode } from 'react';

export interface SessionUser {
  id: string;
  username?: string | null;
  email?: string | null;
  fullName?: string | null;
  role?: { name: string } | null;
  permissions?: string[];
  authorizedBranchIds?: string[];
  displayName: string;
}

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
  const value: AuthContextValue = {
    user: null,
    checkUserSession: async () => {},
    loading: false,
    authenticated: false,
    unauthenticated: true,
  };
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
