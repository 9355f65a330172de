// "Documento": the cashier picks the document the customer takes (one button per enabled
// method), defers it to the sales to invoice, or cancels the checkout.
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { Iconify } from '../../kit/icons/iconify';
import type { DocumentMethod } from './types';

export type DocumentChoice = { kind: 'method'; key: string } | { kind: 'deferred' } | { kind: 'cancelled' };

export interface DocumentChoiceDialogProps {
  open: boolean;
  methods: readonly Pick<DocumentMethod, 'key' | 'label' | 'documentLabel'>[];
  onChoose: (choice: DocumentChoice) => void;
}

export function DocumentChoiceDialog({ open, methods, onChoose }: DocumentChoiceDialogProps) {
  const cancel = () => onChoose({ kind: 'cancelled' });
  return (
    <Dialog open={open} onClose={cancel} fullWidth maxWidth="xs" aria-labelledby="documento-titulo">
      <DialogTitle id="documento-titulo">Documento</DialogTitle>
      <DialogContent>
        <Typography variant="body2" sx={{ mb: 2 }}>¿Qué documento entregar al cliente?</Typography>
        <Stack spacing={1.5}>
          {methods.map((m, i) => (
            <Button
              key={m.key}
              autoFocus={i === 0}
              size="large"
              variant="contained"
              startIcon={<Iconify icon="solar:printer-minimalistic-bold" />}
              onClick={() => onChoose({ kind: 'method', key: m.key })}
            >
              {m.documentLabel || m.label}
            </Button>
          ))}
          <Button
            size="large"
            variant="outlined"
            startIcon={<Iconify icon="solar:clock-circle-bold" />}
            onClick={() => onChoose({ kind: 'deferred' })}
          >
            Facturar después
          </Button>
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={cancel}>Cancelar</Button>
      </DialogActions>
    </Dialog>
  );
}
