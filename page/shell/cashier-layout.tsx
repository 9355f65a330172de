// The counter's frame around the routed screens: the top bar over the screen, each in
// its own error boundary so one failing leaves the other working, and the idle lock
// over everything while a cashier is signed in.
import Box from '@mui/material/Box';
import { Outlet } from 'react-router';
import { useAuthContext } from '../session/auth-context';
import { useIdleLock } from '../session/idle-lock';
import { useTerminalContext } from '../session/terminal-context';
import { LockScreen } from './lock-screen';
import { ScreenErrorBoundary } from './screen-error-boundary';
import { TerminalProblemGate } from './terminal-problem';
import { TopBar } from './top-bar';
import { TopBarWiringContext, type TopBarWiring } from './top-bar-wiring';
import { useSignOutAndRefresh } from './use-sign-out';
import { useQuoteMenus } from '../sales/quote-menus';

const NO_WIRING: TopBarWiring = {};

export function CashierLayout({ wiring = NO_WIRING }: { wiring?: TopBarWiring }) {
  const { user } = useAuthContext();
  const { locked, unlock } = useIdleLock(user !== null);
  const { selection } = useTerminalContext();
  const signOutAndRefresh = useSignOutAndRefresh();
  const terminalId = selection?.terminal.id ?? null;
  const quotes = useQuoteMenus();
  const wired: TopBarWiring = { ...quotes.wiring, ...wiring };

  const switchCashier = async () => {
    try {
      await signOutAndRefresh();
    } catch (error) {
      console.error('Logout failed', error instanceof Error ? error.message : error);
    }
  };

  return (
    <Box sx={{ height: '100vh', display: 'flex', flexDirection: 'column', overflow: 'hidden' }}>
      <ScreenErrorBoundary zona="barra superior" terminalId={terminalId} compact>
        <TopBarWiringContext.Provider value={wired}>
          <TopBar />
        </TopBarWiringContext.Provider>
      </ScreenErrorBoundary>
      <Box component="main" sx={{ flex: '1 1 auto', minHeight: 0, overflow: 'hidden' }}>
        <ScreenErrorBoundary zona="pantalla de la caja" terminalId={terminalId}>
          <TerminalProblemGate>
            <Outlet />
          </TerminalProblemGate>
        </ScreenErrorBoundary>
      </Box>
      {quotes.dialogs}
      {locked && user && <LockScreen user={user} onUnlock={unlock} onSwitchCashier={() => void switchCashier()} />}
    </Box>
  );
}
