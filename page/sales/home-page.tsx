// The counter's home ("/dashboard"): waits for the till's terminal selection, then shows
// the opening screen while the till has no open shift and the sales screen while it has
// one. A selection that never comes turns, after a while, into the problem card.
import Box from '@mui/material/Box';
import { useEffect, useState } from 'react';
import { PROBLEMA_CAJA_SIN_RESOLVER } from '../backend/problems';
import { CashOpenScreen } from '../cash/cash-open-screen';
import { useCurrentCashSessionQuery } from '../cash/shift-queries';
import { useAuthContext } from '../session/auth-context';
import { useTerminalContext } from '../session/terminal-context';
import type { TerminalSelection } from '../session/terminal-selection';
import { LoadingScreen } from '../shell/loading-screen';
import { TerminalProblemCard } from '../shell/terminal-problem';
import { useSignOutAndRefresh } from '../shell/use-sign-out';
import SalesScreen from './sales-screen';

/** Without a selection for this long (counted again after each «Reintentar»), the till says so. */
export const ESPERA_DE_LA_CAJA_MS = 15_000;

export interface HomePageProps {
  /** Opens the Z close from the opening screen's fiscal-day notice; by default the window event the top bar answers. */
  onEmitirZ?: () => void;
}

function useWaitedTooLong(waiting: boolean, attempt: number): boolean {
  const [late, setLate] = useState(false);
  useEffect(() => {
    setLate(false);
    if (!waiting) return;
    const timer = setTimeout(() => setLate(true), ESPERA_DE_LA_CAJA_MS);
    return () => clearTimeout(timer);
  }, [waiting, attempt]);
  return late;
}

function TillShift({ selection, onEmitirZ }: { selection: TerminalSelection; onEmitirZ?: () => void }) {
  const { user } = useAuthContext();
  const shift = useCurrentCashSessionQuery(selection.terminal.id);
  if (shift.isPending) return <LoadingScreen />;
  if (shift.data) return <SalesScreen />;
  return (
    <CashOpenScreen
      terminalId={selection.terminal.id} terminalCode={selection.terminal.code} branchName={selection.branch.name}
      user={user} onEmitirZ={onEmitirZ}
    />
  );
}

export default function HomePage({ onEmitirZ }: HomePageProps = {}) {
  const { selection, problema, reintentar } = useTerminalContext();
  const signOut = useSignOutAndRefresh();
  const [attempt, setAttempt] = useState(0);
  const late = useWaitedTooLong(!selection && !problema, attempt);
  if (selection) return <TillShift selection={selection} onEmitirZ={onEmitirZ} />;
  const shown = problema ?? (late ? PROBLEMA_CAJA_SIN_RESOLVER : null);
  if (!shown) {
    return (
      <Box data-testid="esperando-la-caja" sx={{ display: 'contents' }}>
        <LoadingScreen />
      </Box>
    );
  }
  return (
    <TerminalProblemCard
      problema={shown}
      onRetry={() => {
        setAttempt((n) => n + 1);
        reintentar();
      }}
      onSignOut={() => void signOut().catch((error: unknown) => console.error('No se pudo cerrar la sesión', error instanceof Error ? error.message : error))}
    />
  );
}
