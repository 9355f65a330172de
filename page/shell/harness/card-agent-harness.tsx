// Test host only (never in the window's routes): the card provider's pin-pad actions,
// its communication test and one bare charge (no journal: the charge screens own that),
// so end-to-end tests drive the agent and the pin pad before the provider's menu exists.
import Button from '@mui/material/Button';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { checkPinpadPort, repairPinpadPort } from '../../providers/pinpad-port';
import { findProvider } from '../../providers/registry';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';

interface Shown {
  approved: boolean;
  message: string;
  voucher?: string | null;
}

async function charge(): Promise<Shown> {
  const provider = findProvider('sitef');
  if (!provider) return { approved: false, message: 'Sin proveedor' };
  const invoiceNumber = new URLSearchParams(window.location.search).get('factura') ?? '900001';
  return provider.sale({ amountBs: 10, cardType: 'debito', customerDoc: 'V-12.345.678', invoiceNumber });
}

async function communicationTest(): Promise<Shown> {
  const check = (await findProvider('sitef')?.checkTerminal()) ?? { connected: false, message: 'Sin proveedor' };
  return { approved: check.connected, message: check.message };
}

export default function CardAgentHarness() {
  const [busy, setBusy] = useState(false);
  const [shown, setShown] = useState<Shown | null>(null);
  const run = (action: () => Promise<Shown>) => async () => {
    setBusy(true);
    setShown(null);
    try {
      setShown(await action());
    } catch (error) {
      setShown({ approved: false, message: error instanceof Error ? error.message : String(error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsProvider defaultSettings={defaultSettings}>
      <AppThemeProvider>
        <Stack spacing={2} sx={{ p: 3, maxWidth: 720 }}>
          <Stack direction="row" spacing={1}>
            <Button variant="outlined" disabled={busy} onClick={run(checkPinpadPort)}>
              Detectar el puerto del pinpad
            </Button>
            <Button variant="outlined" disabled={busy} onClick={run(repairPinpadPort)}>
              Corregir el puerto del pinpad
            </Button>
            <Button variant="outlined" disabled={busy} onClick={run(communicationTest)}>
              Pruebas de comunicación
            </Button>
            <Button variant="contained" disabled={busy} onClick={run(charge)}>
              Cobrar Bs. 10,00
            </Button>
          </Stack>
          {shown && (
            <>
              <Typography role="status" color={shown.approved ? 'success.main' : 'error.main'}>
                {shown.message}
              </Typography>
              {shown.voucher && (
                <Typography component="pre" aria-label="Detalle" sx={{ fontFamily: 'monospace', whiteSpace: 'pre-wrap', m: 0 }}>
                  {shown.voucher}
                </Typography>
              )}
            </>
          )}
        </Stack>
      </AppThemeProvider>
    </SettingsProvider>
  );
}
