// "Reimprimir factura": a copy of a fiscal invoice from the printer's audit memory, on the
// printer bound to this till; the correlative does not advance.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { toast } from 'sonner';
import { hkaRun } from '../platform/fiscal';
import { runFiscalCommand } from './queue';
import { readFiscalReport } from './reports';
import { loadFiscalPrinterSettings } from './settings';

/** The printer's reprint of one invoice: "RS", then the number on 7 digits as first and last of the range. */
export function reprintCommand(invoiceNumber: string): string {
  const number = invoiceNumber.replace(/\D/g, '').padStart(7, '0').slice(-7);
  return `RS${number}${number}`;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function FiscalReprintDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [number, setNumber] = useState('');
  const [notice, setNotice] = useState<{ severity: 'info' | 'error'; text: string } | null>(null);
  const [busy, setBusy] = useState(false);

  const fillLast = async () => {
    setBusy(true);
    try {
      const { port } = await loadFiscalPrinterSettings();
      const read = await readFiscalReport(port, 'X');
      if (!read.ok) {
        setNotice({ severity: 'error', text: `No se pudo leer la última factura: ${read.message}` });
        return;
      }
      const last = read.report.lastInvoiceNumber.replace(/\D/g, '');
      if (last === '' || Number(last) === 0) {
        setNotice({ severity: 'error', text: 'La impresora no reportó una última factura.' });
        return;
      }
      const shown = String(Number(last));
      setNumber(shown);
      setNotice({ severity: 'info', text: `Última factura: N° ${shown}. Revise y presione Reimprimir.` });
    } catch (e) {
      setNotice({ severity: 'error', text: `No se pudo leer la última factura: ${errorText(e)}` });
    } finally {
      setBusy(false);
    }
  };

  const reprint = async () => {
    if (number.trim() === '') {
      setNotice({ severity: 'error', text: 'Ingrese el número de factura a reimprimir.' });
      return;
    }
    setBusy(true);
    try {
      const { port } = await loadFiscalPrinterSettings();
      const answer = await runFiscalCommand(() => hkaRun(port, reprintCommand(number)));
      if (answer.ok && answer.printer_connected) {
        toast.success(`Factura ${number} reimpresa (sale marcada COPIA). ${answer.message}`);
        onClose();
      } else {
        setNotice({ severity: 'error', text: `No se pudo reimprimir: ${answer.message}` });
      }
    } catch (e) {
      setNotice({ severity: 'error', text: `No se pudo reimprimir: ${errorText(e)}` });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="xs" aria-labelledby="reimprimir-titulo">
      <DialogTitle id="reimprimir-titulo">Reimprimir factura</DialogTitle>
      <DialogContent>
        <TextField
          autoFocus
          fullWidth
          margin="dense"
          label="N° de factura a reimprimir"
          placeholder="Ej: 123"
          helperText="Reimprime la factura fiscal desde la memoria de auditoría (sale marcada COPIA). No avanza el correlativo."
          value={number}
          onChange={(e) => setNumber(e.target.value.replace(/\D/g, ''))}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !busy) void reprint();
          }}
          slotProps={{ htmlInput: { inputMode: 'numeric' } }}
        />
        <Typography variant="caption" color="text.secondary">Usa la impresora fiscal vinculada a esta caja.</Typography>
        {notice && <Alert severity={notice.severity} sx={{ mt: 1 }}>{notice.text}</Alert>}
      </DialogContent>
      <DialogActions>
        <Button onClick={() => void fillLast()} disabled={busy}>Última</Button>
        <Button onClick={onClose}>Cancelar</Button>
        <Button variant="contained" onClick={() => void reprint()} disabled={busy}>Reimprimir</Button>
      </DialogActions>
    </Dialog>
  );
}
