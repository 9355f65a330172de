// Test host only (never in the window's routes), under the paired tree's providers: the
// bootstrap dialog open for the pairing's branch and terminal ("/__prueba/sincronizacion",
// "?forzar=1" forces it) and the pending drawer open ("/__prueba/pendientes"), until the
// top bar and the till-opening screen that open them exist.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import { useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { getTerminalPairing, type TerminalPairing } from '../../session/pairing-store';
import { BootstrapDialog } from '../../sync/bootstrap-dialog';
import { PendingTicketsDrawer } from '../../sync/pending-tickets-drawer';
import { useSignOutAndRefresh } from '../use-sign-out';

function BootstrapDialogOfThePairing({ force }: { force: boolean }) {
  const [pairing, setPairing] = useState<TerminalPairing | null>(null);
  const [open, setOpen] = useState(true);
  const signOut = useSignOutAndRefresh();
  useEffect(() => {
    void getTerminalPairing().then(setPairing);
  }, []);
  return (
    <BootstrapDialog
      open={open && pairing !== null}
      branchId={pairing?.branchId}
      terminalId={pairing?.terminalId}
      force={force}
      onClose={() => setOpen(false)}
      onSignOut={signOut}
    />
  );
}

function PendingDrawerOpen() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <Button variant="outlined" onClick={() => setOpen(true)}>
        Ver pendientes
      </Button>
      <PendingTicketsDrawer open={open} onClose={() => setOpen(false)} />
    </>
  );
}

export default function SyncViewsHarness() {
  const { pathname, search } = useLocation();
  return (
    <Box sx={{ p: 3 }}>
      {pathname.endsWith('/sincronizacion') ? (
        <BootstrapDialogOfThePairing force={new URLSearchParams(search).get('forzar') === '1'} />
      ) : (
        <PendingDrawerOpen />
      )}
    </Box>
  );
}
