// "Instalación del equipo" (Ctrl+Alt+I, after a supervisor's authorisation): the
// devices set once per till. The fiscal and receipt printers open their own dialogs;
// the pin-pad button waits for a provider, and its menu comes from the caller.
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useId } from 'react';
import { Iconify } from '../kit/icons/iconify';

export const INSTALACION_INTRO =
  'Esto se configura una vez, al instalar la caja. Lo que cambie acá afecta a todos los turnos de este equipo.';
export const SIN_PINPAD =
  'Esta caja no tiene el pinpad contratado. Se activa en el administrativo, en este orden: primero la sucursal ' +
  '(Organización → Sucursales → la sucursal, pestaña «Cobros», «Proveedor de pagos»); después esta caja ' +
  '(pestaña «Cajas» de la sucursal, «Servicios de pago»). La caja lo toma sola al sincronizar.';

/** A document method's own configuration panel. */
export interface MethodPanelButton {
  key: string;
  label: string;
  icon?: string;
  open: () => void;
}

export interface InstallationDialogProps {
  open: boolean;
  onClose: () => void;
  onFiscalPrinter: () => void;
  onReceiptPrinter: () => void;
  /** The card provider's menu in installation mode; absent without a pin-pad provider. */
  onPinpad?: () => void;
  methodPanels?: readonly MethodPanelButton[];
}

export function InstallationDialog({ open, onClose, onFiscalPrinter, onReceiptPrinter, onPinpad, methodPanels = [] }: InstallationDialogProps) {
  const titleId = useId();
  const device = (label: string, icon: string, onClick?: () => void) => (
    <Button
      key={label}
      variant="outlined"
      color="inherit"
      size="large"
      disabled={!onClick}
      startIcon={<Iconify icon={icon} width={22} />}
      onClick={onClick}
      sx={{ justifyContent: 'flex-start' }}
    >
      {label}
    </Button>
  );
  return (
    <Dialog open={open} onClose={onClose} maxWidth="xs" fullWidth aria-labelledby={titleId}>
      <DialogTitle id={titleId}>Instalación del equipo</DialogTitle>
      <DialogContent>
        <Typography variant="body2" sx={{ color: 'text.secondary', mb: 2 }}>
          {INSTALACION_INTRO}
        </Typography>
        <Stack spacing={1.25}>
          {device('Impresora fiscal', 'solar:printer-minimalistic-bold', onFiscalPrinter)}
          {device('Impresora de recibos', 'solar:printer-bold', onReceiptPrinter)}
          {device('Pinpad del punto de venta', 'solar:smartphone-2-bold', onPinpad)}
          {!onPinpad && (
            <Typography variant="caption" sx={{ color: 'text.secondary' }}>
              {SIN_PINPAD}
            </Typography>
          )}
          {methodPanels.map((panel) => device(panel.label, panel.icon ?? 'solar:settings-bold', panel.open))}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button variant="contained" onClick={onClose}>
          Cerrar
        </Button>
      </DialogActions>
    </Dialog>
  );
}
