// "Dejar en espera para otra caja": the note for the other till and the send, which the
// dialog waits for (it cannot be closed while the sale is on its way).
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { formatUsd } from '../model/formats';
import { NOTE_MAX } from './branch-tray';
import type { SuspendedTicket } from './cart-state';
import { parkedItemCount, parkedTotalUsd } from './parked-sales';

export interface LeaveToTrayDialogProps {
  ticket: SuspendedTicket | null;
  horas: number;
  onCancel: () => void;
  onConfirm: (note: string) => Promise<boolean>;
}

export const itemsText = (n: number) => `${n.toLocaleString('es-VE', { maximumFractionDigits: 3 })} ítem(s)`;

export function LeaveToTrayDialog({ ticket, horas, onCancel, onConfirm }: LeaveToTrayDialogProps) {
  const [note, setNote] = useState('');
  const [sending, setSending] = useState(false);
  useEffect(() => {
    if (ticket) {
      setNote('');
      setSending(false);
    }
  }, [ticket]);
  const send = async () => {
    setSending(true);
    try {
      if (await onConfirm(note)) return;
    } finally {
      setSending(false);
    }
  };
  const close = () => {
    if (!sending) onCancel();
  };
  return (
    <Dialog open={ticket !== null} onClose={close} aria-labelledby="dejar-en-espera-titulo" maxWidth="sm" fullWidth>
      <DialogTitle id="dejar-en-espera-titulo">Dejar en espera para otra caja</DialogTitle>
      {ticket && (
        <DialogContent>
          <Typography variant="subtitle1">
            {`${ticket.docRef} · ${itemsText(parkedItemCount(ticket.lines))} · ${formatUsd(parkedTotalUsd(ticket.lines))}`}
          </Typography>
          {ticket.customer && <Typography variant="body2" color="text.secondary">{ticket.customer.name}</Typography>}
          <DialogContentText sx={{ my: 2 }}>
            {`Cualquier caja de esta sucursal la puede tomar y cobrar con su turno y su impresora fiscal; la primera que la toma se la queda. Viajan los productos, el cliente, la cotización, el récipe y las autorizaciones con PIN. Si nadie la toma, vuelve a esta caja al cerrar el turno (o a las ${horas} horas).`}
          </DialogContentText>
          <TextField
            autoFocus fullWidth multiline minRows={2} label="Nota para la otra caja (opcional)" placeholder="Paga con punto en la caja 2"
            value={note} disabled={sending} onChange={(e) => setNote(e.target.value.slice(0, NOTE_MAX))}
            slotProps={{ htmlInput: { maxLength: NOTE_MAX } }}
          />
        </DialogContent>
      )}
      <DialogActions>
        <Button onClick={close} disabled={sending}>Cancelar</Button>
        <Button variant="contained" onClick={() => void send()} disabled={sending}>{sending ? 'Enviando…' : 'Dejar en espera'}</Button>
      </DialogActions>
    </Dialog>
  );
}
