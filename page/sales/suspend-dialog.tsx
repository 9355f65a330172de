// "Suspender Ticket": the reference a sale without a customer is parked under.
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import { useEffect, useState } from 'react';

export const REFERENCE_TOO_SHORT = 'Escriba al menos 2 caracteres para poder encontrarla después.';

/** The reference as it is stored: trimmed and in capitals; null when shorter than 2 characters. */
export function parkingReference(text: string): string | null {
  const trimmed = text.trim();
  return trimmed.length >= 2 ? trimmed.toUpperCase() : null;
}

export interface SuspendDialogProps {
  open: boolean;
  onCancel: () => void;
  onConfirm: (reference: string) => void;
}

export function SuspendDialog({ open, onCancel, onConfirm }: SuspendDialogProps) {
  const [text, setText] = useState('');
  const [error, setError] = useState(false);
  useEffect(() => {
    if (open) {
      setText('');
      setError(false);
    }
  }, [open]);
  const save = () => {
    const reference = parkingReference(text);
    if (reference) onConfirm(reference);
    else setError(true);
  };
  return (
    <Dialog open={open} onClose={onCancel} aria-labelledby="suspender-titulo" maxWidth="xs" fullWidth>
      <DialogTitle id="suspender-titulo">Suspender Ticket</DialogTitle>
      <DialogContent>
        <DialogContentText sx={{ mb: 2 }}>
          El ticket actual no tiene cliente asociado. Asigne una cédula o referencia para recuperarlo más tarde.
        </DialogContentText>
        <TextField
          autoFocus fullWidth label="Referencia" placeholder="Ej. V-12345678 o 'Sra Camisa Roja'" value={text}
          error={error} helperText={error ? REFERENCE_TOO_SHORT : ' '}
          onChange={(e) => {
            setText(e.target.value);
            setError(false);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              save();
            }
          }}
        />
      </DialogContent>
      <DialogActions>
        <Button onClick={onCancel}>Cancelar</Button>
        <Button variant="contained" onClick={save}>Guardar (Enter)</Button>
      </DialogActions>
    </Dialog>
  );
}
