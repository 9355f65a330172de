// Test host only (never in the window's routes), under the paired tree's providers: the
// pending drawer open ("/__prueba/pendientes"), until the top bar that opens it exists.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import { useState } from 'react';
import { PendingTicketsDrawer } from '../../sync/pending-tickets-drawer';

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
  return (
    <Box sx={{ p: 3 }}>
      <PendingDrawerOpen />
    </Box>
  );
}
