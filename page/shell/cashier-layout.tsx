// The counter's frame around the routed screens: for now a slim strip with the
// signed-in cashier's name over the screen, the idle lock over everything, and the
// heartbeat that keeps the reference data fresh while the counter is open.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { Outlet } from 'react-router';
import { signOut } from '../session/auth';
import { useAuthContext } from '../session/auth-context';
import { useIdleLock } from '../session/idle-lock';
import { useTerminalContext } from '../session/terminal-context';
import { latidoDelBootstrap } from '../sync/bootstrap';
import { useBackgroundCatalogSync } from '../sync/heartbeat';
import { LockScreen } from './lock-screen';
import { TerminalProblemGate } from './terminal-problem';

export function CashierLayout() {
  const { user, checkUserSession } = useAuthContext();
  const { locked, unlock } = useIdleLock(user !== null);
  const { selection } = useTerminalContext();
  useBackgroundCatalogSync(selection?.branch.id, selection?.terminal.id ?? null, latidoDelBootstrap);

  const switchCashier = async () => {
    try {
      await signOut();
      // Nobody signed in: the route's guard takes the cashier to the sign-in page.
      await checkUserSession();
    } catch (error) {
      console.error('[sesion]', 'no se pudo cerrar la sesión:', error instanceof Error ? error.message : String(error));
    }
  };

  return (
    <Box sx={{ height: '100vh', display: 'flex', flexDirection: 'column', overflow: 'hidden' }}>
      <Box
        component="header"
        sx={{ px: 3, py: 1, display: 'flex', alignItems: 'center', gap: 1, borderBottom: 1, borderColor: 'divider' }}
      >
        <Typography variant="subtitle2" sx={{ color: 'text.secondary' }}>
          {user?.role?.name ?? 'Usuario'}
        </Typography>
        <Typography variant="subtitle2" data-testid="cajero-en-sesion">
          {user?.displayName || '—'}
        </Typography>
      </Box>
      <Box component="main" sx={{ flex: '1 1 auto', minHeight: 0, overflow: 'hidden' }}>
        <TerminalProblemGate>
          <Outlet />
        </TerminalProblemGate>
      </Box>
      {locked && user && <LockScreen user={user} onUnlock={unlock} onSwitchCashier={() => void switchCashier()} />}
    </Box>
  );
}
