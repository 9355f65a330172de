// Test host only (never in the window's routes): «Cierre de lote del punto de venta» open on
// its own over the till's pos.db, with toasts, so end-to-end tests can read and close a
// batch through the card agent without a signed-in counter.
import Button from '@mui/material/Button';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { CardTerminalAdminDialog } from '../../payments/card-batch-dialog';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';
import { ToastArea } from '../toast-area';

export default function CardBatchHarness() {
  const [client] = useState(() => new QueryClient({ defaultOptions: { queries: { networkMode: 'always', retry: false } } }));
  const [open, setOpen] = useState(true);
  return (
    <QueryClientProvider client={client}>
      <SettingsProvider defaultSettings={defaultSettings}>
        <AppThemeProvider>
          <ToastArea />
          {!open && <Button sx={{ m: 3 }} variant="outlined" onClick={() => setOpen(true)}>Abrir cierre de lote</Button>}
          <CardTerminalAdminDialog open={open} onClose={() => setOpen(false)} />
        </AppThemeProvider>
      </SettingsProvider>
    </QueryClientProvider>
  );
}
