// Test host only (never in the window's routes): one sale printed as a fiscal invoice
// with `emitWithMethod` on the till's bound printer, so end-to-end tests can kill the
// host around the print and ask for the same sale again. The sale's client UUID comes
// from the address ("?venta="), the cart is fixed; the outcome is read from
// `data-testid="emision-resultado"`. While it is shown, `window.veltoEmissionHarness`
// prints any sale of the fixed cart without the screen, for the emission benchmark.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { useEffect, useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { emitWithMethod } from '../../fiscal/methods/journal';
import type { EmissionOutcome } from '../../fiscal/methods/types';
import { hydrateApiKeyCache } from '../../session/pairing-store';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';
import { HARNESS_SALE_UUID, harnessSale } from './emission-sale';

declare global {
  interface Window {
    veltoEmissionHarness?: { emit(clientUuid: string): Promise<EmissionOutcome> };
  }
}

/** "Factura N° 124", or every failure's text (marked when its fate is unknown). */
function outcomeText(outcome: EmissionOutcome): string {
  if (outcome.primaryDocumentNumber !== null) return `Factura N° ${outcome.primaryDocumentNumber}`;
  if (outcome.failures.length === 0) return 'Sin documento';
  return outcome.failures.map((f) => `${f.incierto ? '[incierto] ' : ''}${f.message}`).join(' | ');
}

export default function EmissionHarness() {
  const { search } = useLocation();
  const clientUuid = useMemo(() => new URLSearchParams(search).get('venta') || HARNESS_SALE_UUID, [search]);
  const [state, setState] = useState<'listo' | 'emitiendo' | 'terminado'>('listo');
  const [result, setResult] = useState('');

  useEffect(() => {
    window.veltoEmissionHarness = { emit: (uuid) => emitWithMethod('hka_fiscal', harnessSale(uuid)) };
    return () => {
      delete window.veltoEmissionHarness;
    };
  }, []);

  const emit = async () => {
    setState('emitiendo');
    setResult('');
    // The printer's binding is asked of the back end with the till's key, as at the counter.
    await hydrateApiKeyCache().catch(() => undefined);
    const outcome = await emitWithMethod('hka_fiscal', harnessSale(clientUuid));
    setResult(outcomeText(outcome));
    setState('terminado');
  };

  return (
    <SettingsProvider defaultSettings={defaultSettings}>
      <AppThemeProvider>
        <Box sx={{ p: 3, display: 'grid', gap: 2, justifyItems: 'start' }}>
          <Typography>Venta {clientUuid}</Typography>
          <Button variant="contained" disabled={state === 'emitiendo'} onClick={() => void emit()}>
            Emitir factura
          </Button>
          <Typography data-testid="emision-resultado" data-estado={state}>
            {result}
          </Typography>
        </Box>
      </AppThemeProvider>
    </SettingsProvider>
  );
}
