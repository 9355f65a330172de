// "Motivo de la devolución": whether the goods go back on the shelf, and the justification
// that goes on the credit note, filled from the reason's template with the invoice's data.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import FormControl from '@mui/material/FormControl';
import FormControlLabel from '@mui/material/FormControlLabel';
import FormLabel from '@mui/material/FormLabel';
import InputLabel from '@mui/material/InputLabel';
import MenuItem from '@mui/material/MenuItem';
import Radio from '@mui/material/Radio';
import RadioGroup from '@mui/material/RadioGroup';
import Select from '@mui/material/Select';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState, type KeyboardEvent } from 'react';
import { CREDIT_NOTE_REASONS, DAMAGED_GOODS_RETURN_TEMPLATE, fillNoteTemplate, hasTemplateBlanks } from '../fiscal/note-templates';
import { formatDate } from '../model/formats';

export interface ReturnReasonDialogProps {
  open: boolean;
  submitting: boolean;
  invoiceNumber: string | null;
  invoiceDate: string | null;
  provisionalNumber: string | null;
  productNames: readonly string[];
  onConfirm: (text: string, restock: boolean) => void;
  onClose: () => void;
}

export interface ReasonValues {
  invoiceNumber: string | null;
  invoiceDate: string | null;
  provisionalNumber: string | null;
  productNames: readonly string[];
}

/** The reason's text: its template filled, the damaged-goods one for goods set aside. */
export function reasonText(key: string, restock: boolean | null, values: ReasonValues): string {
  const reason = CREDIT_NOTE_REASONS.find((r) => r.key === key);
  if (!reason) return '';
  const template = key === 'devolucion' && restock === false ? DAMAGED_GOODS_RETURN_TEMPLATE : reason.template;
  if (!template) return '';
  const product = [...new Set(values.productNames.map((n) => n.trim()).filter(Boolean))].join(', ');
  return fillNoteTemplate(template, {
    date: values.invoiceDate ? formatDate(values.invoiceDate) : null,
    invoice: values.invoiceNumber,
    provisional: values.provisionalNumber,
    product,
  });
}

/** Confirmable: not busy, the restock question answered, 5 characters or more and no blank left. */
export function canConfirmReason(text: string, restock: boolean | null, submitting: boolean): boolean {
  const trimmed = text.trim();
  return !submitting && restock !== null && trimmed.length >= 5 && !hasTemplateBlanks(trimmed);
}

const FIRST_REASON = 'devolucion';

export function ReturnReasonDialog(props: ReturnReasonDialogProps) {
  const { open, submitting, onConfirm, onClose } = props;
  const values: ReasonValues = props;
  const [restock, setRestock] = useState<boolean | null>(null);
  const [reason, setReason] = useState(FIRST_REASON);
  const [text, setText] = useState('');

  useEffect(() => {
    if (!open) return;
    setRestock(null);
    setReason(FIRST_REASON);
    setText(reasonText(FIRST_REASON, null, values));
    // Filled once per opening: the invoice's data do not change while it is open.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const chooseReason = (key: string) => {
    setReason(key);
    setText(reasonText(key, restock, values));
  };
  const answerRestock = (answer: boolean) => {
    // The text follows the answer only while the cashier has not written over it.
    if (text === reasonText(reason, restock, values)) setText(reasonText(reason, answer, values));
    setRestock(answer);
  };

  const ready = canConfirmReason(text, restock, submitting);
  const confirm = () => {
    if (ready && restock !== null) onConfirm(text.trim(), restock);
  };
  const blanks = hasTemplateBlanks(text);
  const editable = reason === 'otro' || blanks;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter') return;
    const multiline = (event.target as HTMLElement).tagName === 'TEXTAREA';
    if (multiline && !event.ctrlKey && !event.metaKey) return;
    event.preventDefault();
    confirm();
  };

  return (
    <Dialog open={open} onClose={onClose} maxWidth="sm" fullWidth aria-labelledby="motivo-devolucion" onKeyDown={onKeyDown}>
      <DialogTitle id="motivo-devolucion">Motivo de la devolución</DialogTitle>
      <DialogContent>
        <Alert severity="info" sx={{ mb: 2 }}>La justificación queda en la nota de crédito (SENIAT / auditoría).</Alert>
        <FormControl sx={{ mb: 2 }}>
          <FormLabel id="vuelve-a-la-venta">¿La mercancía vuelve a la venta?</FormLabel>
          <RadioGroup
            aria-labelledby="vuelve-a-la-venta" row value={restock === null ? '' : String(restock)}
            onChange={(event) => answerRestock(event.target.value === 'true')}
          >
            <FormControlLabel value="true" control={<Radio />} label="Sí, vuelve al anaquel" />
            <FormControlLabel value="false" control={<Radio />} label="No, queda apartada" />
          </RadioGroup>
          <Typography variant="caption" color="text.secondary">
            Lo que queda apartado sigue en el inventario de la sucursal, pero no se puede vender.
          </Typography>
        </FormControl>
        <FormControl fullWidth sx={{ mb: 2 }}>
          <InputLabel id="motivo-justificacion">Motivo (justificación)</InputLabel>
          <Select labelId="motivo-justificacion" label="Motivo (justificación)" value={reason} onChange={(event) => chooseReason(event.target.value)}>
            {CREDIT_NOTE_REASONS.map((r) => <MenuItem key={r.key} value={r.key}>{r.label}</MenuItem>)}
          </Select>
        </FormControl>
        {editable ? (
          <TextField
            fullWidth multiline minRows={3} value={text} onChange={(event) => setText(event.target.value)}
            label={reason === 'otro' && !blanks ? 'Justificación' : 'Complete los datos [entre corchetes]'}
          />
        ) : (
          <Typography variant="caption" component="p" color="text.secondary" data-testid="justificacion">{text}</Typography>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Cancelar</Button>
        <Button variant="contained" disabled={!ready} onClick={confirm}>Confirmar devolución</Button>
      </DialogActions>
    </Dialog>
  );
}
