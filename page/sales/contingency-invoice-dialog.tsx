// "Factura de contingencia": the printer certainly did not print the sale's invoice, and the
// cashier copies the numbers of a pre-printed form. The form's numbers are only checked for
// shape here; the back end verifies them when the sale uploads.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import {
  CAUSAL_MAQUINA_INOPERANTE, CAUSALES_DE_CONTINGENCIA, nextContingencyForm, type Contingencia as ContingencyContext,
} from '../fiscal/contingency';

export interface ContingencyResult {
  series: string;
  number: string;
  control: string;
  controlPrefix: string;
  reason: string;
  emittedAt: string;
  machineRegistration: string | null;
}

export interface ContingencyInvoiceDialogProps {
  open: boolean;
  provisionalNumber: string | null;
  /** The branch's forms and causes; null when the back end could not be asked. */
  loadContingencia: () => Promise<ContingencyContext | null>;
  onResult: (result: ContingencyResult | null) => void;
}

const digitsOnly = (text: string) => text.replace(/\D/g, '');
const positiveWhole = (text: string) => /^\d+$/.test(text) && Number(text) > 0;

/** The form's problem in the order the cashier fills it; null when it may be registered. */
export function contingencyFormProblem(f: { series: string; number: string; control: string }): string | null {
  if (!f.series.trim()) return 'Escriba la «Serie» que trae impresa el formato.';
  if (!positiveWhole(f.number)) return 'El «Número» del formato debe ser un entero mayor que cero.';
  if (!positiveWhole(f.control)) return 'El «Número de control» del formato debe ser un entero mayor que cero.';
  return null;
}

export function ContingencyInvoiceDialog({ open, provisionalNumber, loadContingencia, onResult }: ContingencyInvoiceDialogProps) {
  const [loading, setLoading] = useState(false);
  const [context, setContext] = useState<ContingencyContext | null>(null);
  const [series, setSeries] = useState('');
  const [number, setNumber] = useState('');
  const [control, setControl] = useState('');
  const [reason, setReason] = useState(CAUSAL_MAQUINA_INOPERANTE);
  const [problem, setProblem] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    let live = true;
    setLoading(true);
    setProblem(null);
    setReason(CAUSAL_MAQUINA_INOPERANTE);
    loadContingencia()
      .catch(() => null)
      .then((read) => {
        if (!live) return;
        const form = nextContingencyForm(read?.lotes[0]);
        setContext(read);
        setSeries(form.series);
        setNumber(form.number);
        setControl(form.control);
        setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [open, loadContingencia]);

  const causes = context?.causales?.length ? context.causales : CAUSALES_DE_CONTINGENCIA;
  const register = () => {
    const found = contingencyFormProblem({ series, number, control });
    setProblem(found);
    if (found) return;
    onResult({
      series: series.trim().toUpperCase(),
      number,
      control,
      controlPrefix: context?.lotes[0]?.controlPrefix ?? '',
      reason,
      emittedAt: new Date().toISOString(),
      machineRegistration: context?.maquina?.registro ?? null,
    });
  };

  return (
    <Dialog open={open} onClose={() => onResult(null)} fullWidth maxWidth="sm" aria-labelledby="contingencia-titulo">
      <DialogTitle id="contingencia-titulo">Factura de contingencia</DialogTitle>
      <DialogContent>
        <Stack spacing={2} sx={{ pt: 1 }}>
          <Typography variant="body2">
            {`La impresora fiscal no emitió la factura de la venta ${provisionalNumber || 'actual'}. Llene un formato de contingencia de la imprenta autorizada y escriba sus números.`}
          </Typography>
          {!loading && !context && (
            <Alert severity="warning">
              Sin conexión con el servidor: escriba los números tal como vienen impresos en el formato. Se verifican al subir la venta.
            </Alert>
          )}
          {!loading && context && context.lotes.length === 0 && (
            <Alert severity="warning">
              La sucursal no tiene formatos de contingencia disponibles. Si usa uno, escriba sus números: la venta queda registrada y señalada.
            </Alert>
          )}
          <TextField label="Serie" value={series} onChange={(e) => setSeries(e.target.value)} slotProps={{ htmlInput: { maxLength: 10 } }} />
          <TextField label="Número" value={number} onChange={(e) => setNumber(digitsOnly(e.target.value))} slotProps={{ htmlInput: { inputMode: 'numeric' } }} />
          <TextField
            label="Número de control"
            value={control}
            onChange={(e) => setControl(digitsOnly(e.target.value))}
            slotProps={{ htmlInput: { inputMode: 'numeric' } }}
          />
          <TextField select label="Causal" value={reason} onChange={(e) => setReason(e.target.value)}>
            {causes.map((c) => <MenuItem key={c.clave} value={c.clave}>{c.rotulo}</MenuItem>)}
          </TextField>
          {problem && <Alert severity="error">{problem}</Alert>}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={() => onResult(null)}>Facturar después</Button>
        <Button variant="contained" disabled={loading} onClick={register}>Registrar factura de contingencia</Button>
      </DialogActions>
    </Dialog>
  );
}
