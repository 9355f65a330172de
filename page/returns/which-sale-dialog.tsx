// "¿Cuál venta?": several sales of the branch carry the number the customer shows; the
// cashier picks the one on the receipt in hand, so nothing is done on another till's sale.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import Typography from '@mui/material/Typography';
import { formatBsNumber, formatShortDateTime, formatUsd } from '../model/formats';
import type { SaleCandidate } from './sale-lookup';

export interface WhichSaleDialogProps {
  open: boolean;
  number: string;
  candidates: readonly SaleCandidate[];
  onChoose: (candidate: SaleCandidate) => void;
  onCancel: () => void;
}

export const whichSaleWarning = (number: string, count: number): string =>
  `El número ${number} es de ${count} ventas de esta sucursal. Elija la que el cliente tiene en la mano: `
  + 'la devolución sólo se hace en la caja de la máquina que imprimió la factura.';

/** The option's title: what matched, and the invoice when it did not match but exists. */
export function candidateTitle(c: SaleCandidate): string {
  const parts: string[] = [];
  if (c.coincidePor.includes('factura')) parts.push(`Factura N° ${c.fiscalDocumentNumber ?? ''}${c.machineSerial ? ` · máquina ${c.machineSerial}` : ''}`);
  if (c.coincidePor.includes('ticket')) parts.push(`Ticket #${String(c.ticketNumber ?? '')}`);
  if (c.coincidePor.includes('provisional')) parts.push(`Provisional ${c.provisionalNumber ?? ''}`);
  if (!c.coincidePor.includes('factura') && c.fiscalDocumentNumber) parts.push(`su factura es la N° ${c.fiscalDocumentNumber}`);
  return parts.join(' · ');
}

/** The option's line: till, time, customer, dollars and bolivars. */
export function candidateLine(c: SaleCandidate): string {
  const customer = c.customerName
    ? `${c.customerName}${c.customerDocument ? ` (${c.customerDocument})` : ''}`
    : c.customerDocument ? `(${c.customerDocument})` : 'Consumidor final';
  return [`Caja ${c.terminalCode || c.terminalName || '—'}`, c.fecha ? formatShortDateTime(c.fecha) : null, customer, formatUsd(c.totalUsd), `Bs ${formatBsNumber(c.totalBs)}`]
    .filter((part): part is string => part !== null)
    .join(' · ');
}

export function WhichSaleDialog({ open, number, candidates, onChoose, onCancel }: WhichSaleDialogProps) {
  return (
    <Dialog open={open} onClose={onCancel} maxWidth="md" fullWidth aria-labelledby="cual-venta">
      <DialogTitle id="cual-venta">¿Cuál venta?</DialogTitle>
      <DialogContent>
        <Alert severity="warning" sx={{ mb: 2 }}>{whichSaleWarning(number, candidates.length)}</Alert>
        <List role="listbox" aria-label="Ventas con ese número" dense>
          {candidates.map((c, index) => (
            <ListItemButton
              key={c.id} role="option" aria-selected={false} autoFocus={index === 0}
              onClick={() => onChoose(c)}
              onKeyDown={(event) => {
                if (event.key !== 'Enter') return;
                event.preventDefault();
                onChoose(c);
              }}
              sx={{ display: 'block', borderRadius: 1, mb: 0.5, border: 1, borderColor: 'divider' }}
            >
              <Box sx={{ display: 'flex', gap: 1, alignItems: 'center', flexWrap: 'wrap' }}>
                <Typography variant="subtitle2">{candidateTitle(c)}</Typography>
                {c.deEstaCaja && <Chip size="small" color="primary" label="Esta caja" />}
                {c.pendiente && <Chip size="small" color="warning" label="Sin enviar" />}
                {c.type === 'return' && <Chip size="small" label="Devolución" />}
                {c.status === 'voided' && <Chip size="small" color="error" label="Anulada" />}
              </Box>
              <Typography variant="body2" color="text.secondary">{candidateLine(c)}</Typography>
            </ListItemButton>
          ))}
        </List>
      </DialogContent>
      <DialogActions>
        <Button onClick={onCancel}>Cancelar</Button>
      </DialogActions>
    </Dialog>
  );
}
