// Test host only (never in the window's routes): "Reimprimir factura" open on its
// own, on the port stored in ".fiscal.dat", so end-to-end tests can drive it before
// the top bar that opens it exists. Closing it leaves a line saying so.
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { FiscalReprintDialog } from '../../fiscal/fiscal-reprint-dialog';
import { defaultSettings } from '../../theme/default-settings';
import { SettingsProvider } from '../../theme/settings-provider';
import { AppThemeProvider } from '../../theme/theme-provider';
import { ToastArea } from '../toast-area';

export default function FiscalReprintHarness() {
  const [open, setOpen] = useState(true);
  return (
    <SettingsProvider defaultSettings={defaultSettings}>
      <AppThemeProvider>
        <ToastArea />
        {!open && <Typography sx={{ p: 3 }}>Diálogo cerrado</Typography>}
        <FiscalReprintDialog open={open} onClose={() => setOpen(false)} />
      </AppThemeProvider>
    </SettingsProvider>
  );
}
