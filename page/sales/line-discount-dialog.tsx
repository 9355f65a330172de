// The manual discount of one cart line: percent and reason, checked here; the caller
// asks the supervisor's PIN once the request is valid.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState, type KeyboardEvent } from 'react';
import { checkManualDiscount, manualDiscountHint } from './line-discount';

export interface LineDiscountDialogProps {
  open: boolean;
  targetLabel: string;
  currentPercent: number | null;
  maxPercent: number;
  promoPercent: number | null;
  promoName: string | null;
  onConfirm: (percent: number, reason: string) => void;
  onClear: () => void;
  onCancel: () => void;
}

export function LineDiscountDialog(props: LineDiscountDialogProps) {
  const { open, targetLabel, currentPercent, maxPercent, promoPercent, promoName } = props;
  const [percentText, setPercentText] = useState('');
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setPercentText(currentPercent !== null && currentPercent > 0 ? String(currentPercent) : '');
    setReason('');
    setError(null);
  }, [open, currentPercent]);

  const apply = () => {
    const check = checkManualDiscount(percentText, reason, maxPercent);
    if (!check.ok) {
      setError(check.error);
      return;
    }
    props.onConfirm(check.percent, check.reason);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      apply();
    }
  };
  const hint = manualDiscountHint(percentText, promoPercent, maxPercent);

  return (
    <Dialog open={open} onClose={props.onCancel} aria-labelledby="descuento-manual-titulo" maxWidth="xs" fullWidth>
      <DialogTitle id="descuento-manual-titulo">Descuento manual</DialogTitle>
      <DialogContent>
        <Typography variant="subtitle2">{targetLabel || 'Línea del carrito'}</Typography>
        <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
          Requiere autorización de un supervisor. Al confirmar se pedirá el PIN.
        </Typography>
        {promoPercent !== null && promoPercent > 0 && (
          <Alert severity="info" role="note" sx={{ mb: 2 }}>
            {`Esta línea ya tiene −${promoPercent}%${promoName ? ` por «${promoName}»` : ' por promoción'}.`}
          </Alert>
        )}
        <TextField
          autoFocus
          fullWidth
          margin="dense"
          label="Descuento (%)"
          value={percentText}
          onChange={(e) => setPercentText(e.target.value.replace(/[^0-9.,]/g, ''))}
          onKeyDown={onKeyDown}
          helperText={hint ?? ' '}
          slotProps={{ htmlInput: { inputMode: 'decimal' } }}
        />
        <TextField fullWidth margin="dense" label="Motivo" required value={reason} onChange={(e) => setReason(e.target.value)} onKeyDown={onKeyDown} />
        {error && (
          <Alert severity="error" role="alert" sx={{ mt: 1 }}>
            {error}
          </Alert>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={props.onCancel}>Cancelar</Button>
        {currentPercent !== null && currentPercent > 0 && (
          <Button color="warning" onClick={props.onClear}>
            Quitar
          </Button>
        )}
        <Button variant="contained" onClick={apply}>
          Aplicar
        </Button>
      </DialogActions>
    </Dialog>
  );
}
