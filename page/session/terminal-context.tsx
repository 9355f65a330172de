// The branch and terminal every screen works for, kept across reloads.
// (Contract stub: the terminal-context work fills it in.)
import { createContext, useContext, type ReactNode } from 'react';
import type { Problem } from './problems';

export const TERMINAL_SELECTION_KEY = 'pos-terminal-selection';

export interface TerminalSelection {
  branch: { id: string; name: string; rif: string; isActive: boolean; isWithholdingAgent: boolean };
  terminal: { id: string; branchId: string; code: string; name?: string | null; isActive: boolean };
}

export interface TerminalContextValue {
  selection: TerminalSelection | null;
  setSelection: (selection: TerminalSelection | null) => void;
  clear: () => void;
  problema: Problem | null;
  reintentar: () => void;
}

/** The stored selection, or null when there is none or it cannot be read. */
export function readStoredTerminalSelection(): TerminalSelection | null {
  return null;
}
export function clearStoredTerminalSelection(): void {}

const TerminalContext = createContext<TerminalContextValue | undefined>(undefined);

export function useTerminalContext(): TerminalContextValue {
  const value = useContext(TerminalContext);
  if (!value) throw new Error('useTerminalContext debe usarse dentro de <TerminalProvider>');
  return value;
}

export function TerminalProvider({ children }: { children: ReactNode }) {
  const value: TerminalContextValue = {
    selection: null,
    setSelection: () => {},
    clear: () => {},
    problema: null,
    reintentar: () => {},
  };
  return <TerminalContext.Provider value={value}>{children}</TerminalContext.Provider>;
}
