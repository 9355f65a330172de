// The device set-up shown once right after pairing: the fiscal printer, the receipt
// printer and, when the till has a pin pad contracted, the pin pad. Nothing here
// stops the installer from finishing; every read that fails just shows less.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import Chip from '@mui/material/Chip';
import Divider from '@mui/material/Divider';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useState } from 'react';
import { FiscalPrinterDialog } from '../fiscal/fiscal-printer-dialog';
import { Iconify } from '../kit/icons/iconify';
import { ProviderMenuDialog } from '../payments/provider-menu/provider-menu-dialog';
import { ThermalPrinterDialog } from '../receipts/thermal-printer-dialog';
import { fetchMyTerminal } from '../session/terminal-api';
import {
  readFiscalPrinterState,
  readPinpadProvider,
  readReceiptPrinterState,
  SIN_CONFIGURAR,
  type DeviceState,
  type PinpadProvider,
} from './device-states';

export interface DeviceSetupScreenProps {
  /** The installer is done: the root reloads the page as a paired till. */
  onDone: () => void;
}

const NOT_READ: DeviceState = { done: false, label: SIN_CONFIGURAR };

export function DeviceSetupScreen({ onDone }: DeviceSetupScreenProps) {
  const [label, setLabel] = useState<string | null>(null);
  const [pinpad, setPinpad] = useState<PinpadProvider | null>(null);
  const [fiscal, setFiscal] = useState<DeviceState>(NOT_READ);
  const [receipt, setReceipt] = useState<DeviceState>(NOT_READ);
  const [fiscalDialogOpen, setFiscalDialogOpen] = useState(false);
  const [receiptDialogOpen, setReceiptDialogOpen] = useState(false);
  const [pinpadMenuOpen, setPinpadMenuOpen] = useState(false);

  // Read again whenever a printer dialog closes (the dialogs come with the printers' own screens).
  const readPrinters = useCallback(async (isCurrent: () => boolean = () => true) => {
    const [f, r] = await Promise.all([readFiscalPrinterState(), readReceiptPrinterState()]);
    if (!isCurrent()) return;
    setFiscal(f);
    setReceipt(r);
  }, []);

  useEffect(() => {
    let current = true;
    const isCurrent = () => current;
    fetchMyTerminal().then(
      (t) => isCurrent() && setLabel(`Caja ${t.code}${t.name ? ` · ${t.name}` : ''}`),
      () => {}, // no label: the heading reads well without it
    );
    void readPinpadProvider().then((p) => isCurrent() && setPinpad(p));
    void readPrinters(isCurrent);
    return () => {
      current = false;
    };
  }, [readPrinters]);

  return (
    <Box component="main" sx={{ minHeight: '100vh', bgcolor: 'background.neutral', display: 'flex', alignItems: 'center', justifyContent: 'center', p: 2 }}>
      <Card sx={{ width: 1, maxWidth: 560, px: { xs: 3, sm: 4 }, py: 3 }}>
        <Stack spacing={2}>
          <Stack spacing={1} sx={{ textAlign: 'center', alignItems: 'center' }}>
            <Iconify icon="solar:check-circle-bold" width={48} sx={{ color: 'success.main' }} />
            <Typography variant="h4" component="h1">
              Equipo emparejado
            </Typography>
            <Typography variant="body2" sx={{ color: 'text.secondary' }}>
              {label ? `${label}. ` : ''}
              {'Falta lo suyo: las impresoras de este equipo. Se configura ahora, una sola vez, antes de entregarle la caja al mostrador.'}
            </Typography>
          </Stack>

          <Divider sx={{ borderStyle: 'dashed' }} />

          <Stack component="ol" spacing={1.75} sx={{ listStyle: 'none', p: 0, m: 0 }}>
            <SetupStep
              number={1}
              title="Impresora fiscal"
              state={fiscal}
              caption="El puerto donde está conectada y la vinculación de esta caja a su máquina. Sin vincular, la caja no emite documentos fiscales."
              onOpen={() => setFiscalDialogOpen(true)}
            />
            <SetupStep
              number={2}
              title="Impresora de recibos"
              state={receipt}
              caption="Por acá salen el comprobante del punto de venta, el documento de crédito y el arqueo. Es opcional: la caja factura igual sin ella."
              onOpen={() => setReceiptDialogOpen(true)}
            />
            {pinpad && (
              <SetupStep
                number={3}
                title="Pinpad del punto de venta"
                state={{ done: false, label: pinpad.nombre }}
                caption="Esta caja cobra con el pinpad. «Detectar el puerto del pinpad» dice dónde está conectado y dónde lo busca el programa del proveedor; si no coinciden, «Corregir el puerto del pinpad», y después «Pruebas de comunicación»."
                onOpen={() => setPinpadMenuOpen(true)}
              />
            )}
          </Stack>

          <Alert severity="info">
            {'Si la impresora o el pinpad todavía no están conectados, se puede terminar ahora y volver a esta configuración desde la caja con '}
            <strong>Ctrl+Alt+I</strong>
            {', después de iniciar sesión, con credencial de soporte técnico. El cajero no la ve.'}
          </Alert>

          <Button variant="contained" size="large" fullWidth onClick={onDone}>
            Terminar e iniciar la caja
          </Button>
        </Stack>
      </Card>
      <FiscalPrinterDialog
        open={fiscalDialogOpen}
        onClose={() => {
          setFiscalDialogOpen(false);
          void readPrinters();
        }}
      />
      {pinpad && (
        // Before anyone signs in: no cashier id, the services as the back end gave them.
        <ProviderMenuDialog open={pinpadMenuOpen} driver={pinpad.clave} instalacion servicios={pinpad.servicios} onClose={() => setPinpadMenuOpen(false)} />
      )}
      <ThermalPrinterDialog
        open={receiptDialogOpen}
        onClose={() => {
          setReceiptDialogOpen(false);
          void readPrinters();
        }}
      />
    </Box>
  );
}

interface SetupStepProps {
  number: number;
  title: string;
  state: DeviceState;
  caption: string;
  /** Opens the step's dialog; without one the button shows but opens nothing yet. */
  onOpen?: () => void;
}

/** One step: badge, title, state chip, caption and the button of its dialog. */
function SetupStep({ number, title, state, caption, onOpen }: SetupStepProps) {
  return (
    <Stack component="li" direction="row" spacing={2} sx={{ alignItems: 'flex-start' }} aria-label={title}>
      <Box
        aria-hidden
        sx={{
          width: 32,
          height: 32,
          flexShrink: 0,
          borderRadius: '50%',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          typography: 'subtitle2',
          color: state.done ? 'success.contrastText' : 'text.secondary',
          bgcolor: state.done ? 'success.main' : 'background.neutral',
        }}
      >
        {state.done ? <Iconify icon="eva:checkmark-fill" width={18} /> : number}
      </Box>
      <Stack spacing={0.5} sx={{ flex: '1 1 auto', minWidth: 0 }}>
        <Stack direction="row" useFlexGap spacing={1} sx={{ alignItems: 'center', flexWrap: 'wrap', rowGap: 0.5 }}>
          <Typography variant="subtitle1" component="h2">
            {title}
          </Typography>
          <Chip size="small" color={state.done ? 'success' : 'default'} label={state.label} sx={{ maxWidth: 1 }} />
        </Stack>
        <Typography variant="caption" component="p" sx={{ color: 'text.secondary' }}>
          {caption}
        </Typography>
      </Stack>
      <Button size="small" variant="outlined" disabled={!onOpen} onClick={onOpen} sx={{ flexShrink: 0 }}>
        {state.done ? 'Revisar' : 'Configurar'}
      </Button>
    </Stack>
  );
}
