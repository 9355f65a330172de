// Test host only: one dialog on its own over the till's pos.db, with toasts and a button
// that opens it again once closed, for end-to-end tests without a signed-in counter.
import Button from '@mui/material/Button';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { useState, type ReactNode } from 'react';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';
import { ToastArea } from '../toast-area';

export function DialogHarness({ reopen, dialog }: { reopen: string; dialog: (open: boolean, onClose: () => void) => ReactNode }) {
  const [client] = useState(() => new QueryClient({ defaultOptions: { queries: { networkMode: 'always', retry: false } } }));
  const [open, setOpen] = useState(true);
  return (
    <QueryClientProvider client={client}>
      <SettingsProvider defaultSettings={defaultSettings}>
        <AppThemeProvider>
          <ToastArea />
          {!open && <Button sx={{ m: 3 }} variant="outlined" onClick={() => setOpen(true)}>{reopen}</Button>}
          {dialog(open, () => setOpen(false))}
        </AppThemeProvider>
      </SettingsProvider>
    </QueryClientProvider>
  );
}
