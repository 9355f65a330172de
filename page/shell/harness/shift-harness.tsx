// Test host only (never in the window's routes): the till's current shift with the
// buttons "Movimiento de efectivo" and "Reporte X", opening their dialogs for that shift
// and the cashier named in the address ("?usuario="), until the top bar opens them.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { QueryClient, QueryClientProvider, useQuery } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { CashMovementModal } from '../../cash/cash-movement-modal';
import { useCurrentCashSessionQuery } from '../../cash/shift-queries';
import { XReportModal } from '../../cash/x-report-modal';
import { findOperationalRate } from '../../payments/rate-store';
import { getTerminalPairing, hydrateApiKeyCache } from '../../session/pairing-store';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';
import { ToastArea } from '../toast-area';

function Shift({ terminalId, cashierId }: { terminalId: string; cashierId: string }) {
  const shift = useCurrentCashSessionQuery(terminalId);
  const rate = useQuery({ queryKey: ['exchange-rate', 'operational'], queryFn: () => findOperationalRate() });
  const [open, setOpen] = useState<'movimiento' | 'x' | null>(null);
  const session = shift.data ?? null;
  return (
    <Box sx={{ p: 3, display: 'grid', gap: 2, justifyItems: 'start' }}>
      <Typography data-testid="turno">{session ? `Turno ${session.id}` : shift.isLoading ? 'Cargando…' : 'Sin turno abierto'}</Typography>
      <Box sx={{ display: 'flex', gap: 1 }}>
        <Button variant="outlined" onClick={() => setOpen('movimiento')}>Movimiento de efectivo</Button>
        <Button variant="outlined" onClick={() => setOpen('x')}>Reporte X</Button>
      </Box>
      <CashMovementModal
        open={open === 'movimiento'} cashSessionId={session?.id} exchangeRate={rate.data?.rate ?? null} cashierUserId={cashierId}
        openingBs={session?.openingAmountBs ?? 0} openingUsd={session?.openingAmountUsd ?? 0} onClose={() => setOpen(null)}
      />
      <XReportModal open={open === 'x'} cashSessionId={session?.id} onClose={() => setOpen(null)} />
    </Box>
  );
}

export default function ShiftHarness() {
  const { search } = useLocation();
  const cashierId = useMemo(() => new URLSearchParams(search).get('usuario') ?? '', [search]);
  const [client] = useState(() => new QueryClient({ defaultOptions: { queries: { networkMode: 'always', retry: false } } }));
  const [terminalId, setTerminalId] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    void hydrateApiKeyCache().then(getTerminalPairing).then((p) => setTerminalId(p?.terminalId ?? null), () => setTerminalId(null));
  }, []);
  return (
    <QueryClientProvider client={client}>
      <SettingsProvider defaultSettings={defaultSettings}>
        <AppThemeProvider>
          <ToastArea />
          {terminalId === null && <Typography sx={{ p: 3 }}>Caja sin emparejar</Typography>}
          {terminalId && <Shift terminalId={terminalId} cashierId={cashierId} />}
        </AppThemeProvider>
      </SettingsProvider>
    </QueryClientProvider>
  );
}
