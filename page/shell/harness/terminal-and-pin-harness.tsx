// Test host only (never in the window's routes): the terminal context and the
// supervisor-PIN dialog under their real providers and the real back-end client,
// for a cashier named in the address ("?usuario="), so end-to-end tests can drive
// them before the screens that use them exist.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { hydrateApiKeyCache } from '../../session/pairing-store';
import { TerminalSelectionProvider, useTerminalContext } from '../../session/terminal-context';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';
import { AuthorizationDialogFor } from '../authorization-dialog';
import { TerminalProblemGate } from '../terminal-problem';
import { ToastArea } from '../toast-area';

function ShownSelection() {
  const { selection } = useTerminalContext();
  return (
    <Typography component="pre" data-testid="seleccion" sx={{ p: 3 }}>
      {selection ? JSON.stringify(selection) : 'sin selección'}
    </Typography>
  );
}

function PinDialog({ params, cashierId }: { params: URLSearchParams; cashierId: string | null }) {
  const [open, setOpen] = useState(true);
  const [outcome, setOutcome] = useState('');
  const autorizaciones = params.get('autorizaciones');
  return (
    <Box sx={{ p: 3 }}>
      <Typography data-testid="resultado">{outcome}</Typography>
      <AuthorizationDialogFor
        open={open}
        cashierId={cashierId}
        reason={params.get('motivo') ?? 'registrar una carga o retiro de efectivo'}
        requiredPermission={params.get('permiso') ?? undefined}
        autorizaciones={autorizaciones ? (JSON.parse(autorizaciones) as { permission: string; reason: string }[]) : undefined}
        onCancel={() => {
          setOutcome('cancelado');
          setOpen(false);
        }}
        onSuccess={(authorizedBy, pin) => {
          setOutcome(`autorizó ${authorizedBy} con ${pin}`);
          setOpen(false);
        }}
      />
    </Box>
  );
}

export default function TerminalAndPinHarness() {
  const { pathname, search } = useLocation();
  const params = useMemo(() => new URLSearchParams(search), [search]);
  const [client] = useState(() => new QueryClient());
  const [ready, setReady] = useState(false);
  useEffect(() => {
    void hydrateApiKeyCache().finally(() => setReady(true));
  }, []);
  if (!ready) return null;
  const cashierId = params.get('usuario');
  return (
    <QueryClientProvider client={client}>
      <SettingsProvider defaultSettings={defaultSettings}>
        <AppThemeProvider>
          <ToastArea />
          {pathname.endsWith('/autorizacion') ? (
            <PinDialog params={params} cashierId={cashierId} />
          ) : (
            <TerminalSelectionProvider signedInUserId={cashierId}>
              <TerminalProblemGate>
                <ShownSelection />
              </TerminalProblemGate>
            </TerminalSelectionProvider>
          )}
        </AppThemeProvider>
      </SettingsProvider>
    </QueryClientProvider>
  );
}
