// Test host only: what a harness page stands in before it shows anything — the till's key
// read from its pairing, a query client of its own, the theme and the toasts.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { useEffect, useState, type ReactNode } from 'react';
import { hydrateApiKeyCache } from '../../session/pairing-store';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';
import { ToastArea } from '../toast-area';

export function HarnessFrame({ children }: { children: ReactNode }) {
  const [client] = useState(() => new QueryClient());
  const [ready, setReady] = useState(false);
  useEffect(() => {
    void hydrateApiKeyCache().finally(() => setReady(true));
  }, []);
  if (!ready) return null;
  return (
    <QueryClientProvider client={client}>
      <SettingsProvider defaultSettings={defaultSettings}>
        <AppThemeProvider>
          <ToastArea />
          {children}
        </AppThemeProvider>
      </SettingsProvider>
    </QueryClientProvider>
  );
}
