// "Nota de débito emitida": what was printed and charged, and whether the back end still
// has to hear of it.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useId } from 'react';
import { formatBs, formatUsd } from '../model/formats';
import type { DebitNoteDone } from './debit-note';

export const DEBIT_NOTE_QUEUED =
  'La nota ya está impresa y el cargo cobrado, pero el servidor no la recibió: quedó en la cola de pendientes y sube sola al volver la conexión.';

function Row({ label, value, strong }: { label: string; value: string; strong?: boolean }) {
  return (
    <Box sx={{ display: 'flex', justifyContent: 'space-between', gap: 2 }}>
      <Typography variant="body2" sx={{ fontWeight: strong ? 700 : 400 }}>{label}</Typography>
      <Typography variant="body2" sx={{ fontWeight: strong ? 700 : 400 }}>{value}</Typography>
    </Box>
  );
}

export function paidWithText(note: Pick<DebitNoteDone, 'methodLabels' | 'references'>): string {
  const refs = note.references.length > 0 ? ` · ${note.references.join(' · ')}` : '';
  return `Cobrado con: ${note.methodLabels.join(' + ')}${refs}`;
}

export function DebitNoteDoneDialog({ open, note, onClose }: { open: boolean; note: DebitNoteDone | null; onClose: () => void }) {
  const titleId = useId();
  return (
    <Dialog open={open && note !== null} onClose={onClose} maxWidth="xs" fullWidth aria-labelledby={titleId}>
      <DialogTitle id={titleId}>Nota de débito emitida</DialogTitle>
      {note && (
        <DialogContent dividers>
          <Stack spacing={1.25}>
            <Typography variant="body2" color="text.secondary">Cargo cobrado y documento impreso</Typography>
            <Box sx={{ display: 'flex', gap: 1, flexWrap: 'wrap' }}>
              <Chip color="primary" label={`Nota de débito N° ${note.number}`} />
              <Chip variant="outlined" label={`Afecta la factura N° ${note.invoiceNumber}${note.invoiceDate ? ` · ${note.invoiceDate}` : ''}`} />
            </Box>
            <Typography variant="body2">{note.concept}</Typography>
            {note.exemptBs > 0.004 && <Row label="Exento" value={formatBs(note.exemptBs)} />}
            {note.taxableBaseBs > 0.004 && (
              <>
                <Row label="Base imponible" value={formatBs(note.taxableBaseBs)} />
                <Row label="IVA" value={formatBs(note.vatBs)} />
              </>
            )}
            {note.igtfBs > 0.004 && <Row label="IGTF" value={formatBs(note.igtfBs)} />}
            <Row label="Cobrado al cliente" value={formatBs(note.chargedBs)} strong />
            <Typography variant="caption" color="text.secondary" sx={{ textAlign: 'right' }}>{formatUsd(note.chargedUsd)}</Typography>
            <Typography variant="body2">{paidWithText(note)}</Typography>
            {note.queued && <Alert severity="warning">{DEBIT_NOTE_QUEUED}</Alert>}
          </Stack>
        </DialogContent>
      )}
      <DialogActions>
        <Button variant="contained" onClick={onClose}>Listo</Button>
      </DialogActions>
    </Dialog>
  );
}
