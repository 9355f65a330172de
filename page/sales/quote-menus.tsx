// The top bar's «Nueva cotización» and «Cargar cotización»: their handlers for the layout's
// wiring and their dialogs, mounted with the layout so they open over any screen.
import { useState, type ReactNode } from 'react';
import { useAuthContext } from '../session/auth-context';
import { useTerminalContext } from '../session/terminal-context';
import type { TopBarWiring } from '../shell/top-bar-wiring';
import { LoadQuoteDialog } from './load-quote-dialog';
import { NewQuoteDialog } from './new-quote-dialog';

export function useQuoteMenus(): { wiring: Pick<TopBarWiring, 'nuevaCotizacion' | 'cargarCotizacion'>; dialogs: ReactNode } {
  const { selection } = useTerminalContext();
  const { user } = useAuthContext();
  const [newAt, setNewAt] = useState<{ rate: number | null } | null>(null);
  const [loading, setLoading] = useState(false);
  const branchId = selection?.branch.id ?? null;
  const terminalCode = selection?.terminal.code ?? null;
  const dialogs = (
    <>
      <NewQuoteDialog
        open={newAt !== null} onClose={() => setNewAt(null)} terminalId={selection?.terminal.id ?? null} branchId={branchId}
        cashierUserId={user?.id ?? null} exchangeRateUsdBs={newAt?.rate ?? null} terminalCode={terminalCode}
        branchName={selection?.branch.name ?? null}
      />
      <LoadQuoteDialog open={loading} onClose={() => setLoading(false)} branchId={branchId} terminalCode={terminalCode} />
    </>
  );
  return {
    wiring: { nuevaCotizacion: (rate) => setNewAt({ rate }), cargarCotizacion: () => setLoading(true) },
    dialogs,
  };
}
