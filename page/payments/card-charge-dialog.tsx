// "Cobrar con punto de venta": the cardholder's document and account before the charge,
// then the wait for the pin pad, which cannot be closed or sent twice. What a charge does
// is the host's `onCharge`; this dialog only asks and waits.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import FormControlLabel from '@mui/material/FormControlLabel';
import FormLabel from '@mui/material/FormLabel';
import Radio from '@mui/material/Radio';
import RadioGroup from '@mui/material/RadioGroup';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { formatBs } from '../model/formats';
import type { AccountType, CardType } from '../providers/types';

export interface CardChargeRecord {
  approved: boolean;
  message?: string | null;
}

export interface CardChargeDialogProps<R extends CardChargeRecord = CardChargeRecord> {
  open: boolean;
  amountBs: number;
  cardType: CardType;
  /** The terminal's name. */
  terminalLabel: string;
  brand?: ReactNode;
  /** The terminal asks debit cardholders for the account on its own screen. */
  asksAccountOnScreen: boolean;
  /** The invoice customer's document. */
  suggestedDoc: string | null;
  onClose: () => void;
  onCharge: (asked: { accountType: AccountType; customerDoc: string }) => Promise<R>;
  onApproved: (record: R) => void;
}

export const NO_HOLDER_DOC = 'Falta la cédula del titular de la tarjeta: el banco la verifica.';
export const WAITING = 'Esperando al punto de venta…';
export const WAITING_HINT =
  'El cliente debe pasar la tarjeta y seguir las instrucciones del equipo. Esto no se puede cancelar desde aquí: si desiste, debe pulsar el botón rojo del pinpad.';

const digitsOf = (text: string | null | undefined) => (text ?? '').replace(/\D/g, '');

export function CardChargeDialog<R extends CardChargeRecord>(props: CardChargeDialogProps<R>) {
  const { open, amountBs, cardType, terminalLabel, brand, asksAccountOnScreen, suggestedDoc, onClose, onCharge, onApproved } = props;
  const titleId = useId();
  const suggested = digitsOf(suggestedDoc);
  // "Mismo cliente" needs a document to stand for; without one the form starts on "Otra cédula".
  const [holder, setHolder] = useState<'mismo' | 'otra'>(suggested ? 'mismo' : 'otra');
  const [doc, setDoc] = useState(suggested);
  const [account, setAccount] = useState<AccountType>('corriente');
  const [error, setError] = useState<string | null>(null);
  const [charging, setCharging] = useState(false);
  // Set synchronously: a second click in the same frame finds it before React re-renders.
  const sending = useRef(false);
  const docField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setHolder(digitsOf(suggestedDoc) ? 'mismo' : 'otra');
    setDoc(digitsOf(suggestedDoc));
    setAccount('corriente');
    setError(null);
    setCharging(false);
    sending.current = false;
  }, [open, suggestedDoc]);

  const asksAccount = cardType === 'debito' && !asksAccountOnScreen;
  const chooseHolder = (value: 'mismo' | 'otra') => {
    setHolder(value);
    setDoc(value === 'mismo' ? suggested : '');
    if (value === 'otra') setTimeout(() => docField.current?.focus(), 0);
  };

  const submit = async () => {
    if (sending.current) return;
    const customerDoc = digitsOf(doc);
    if (customerDoc === '') {
      setError(NO_HOLDER_DOC);
      return;
    }
    sending.current = true;
    setError(null);
    setCharging(true);
    try {
      const record = await onCharge({ accountType: asksAccount ? account : 'corriente', customerDoc });
      if (record.approved) {
        onApproved(record);
        onClose();
        return;
      }
      setError(record.message || 'El punto de venta no aprobó el cobro.');
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      sending.current = false;
      setCharging(false);
    }
  };

  return (
    <Dialog open={open} onClose={() => !charging && onClose()} aria-labelledby={titleId} maxWidth="xs" fullWidth>
      <DialogTitle id={titleId} sx={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 1 }}>
        Cobrar con punto de venta
        {brand}
      </DialogTitle>
      <DialogContent sx={{ display: 'grid', gap: 2 }}>
        <Box>
          <Typography variant="caption" color="text.secondary">{`Monto a pasar por ${terminalLabel}`}</Typography>
          <Typography data-testid="monto-a-cobrar" sx={{ fontFamily: 'monospace', fontSize: 32, fontWeight: 700, lineHeight: 1.2 }}>
            {formatBs(amountBs)}
          </Typography>
          <Typography variant="caption" color="text.secondary">
            {`${cardType === 'credito' ? 'Tarjeta de crédito' : 'Tarjeta de débito'} · la naturaleza real la define la tarjeta que pase el cliente`}
          </Typography>
        </Box>
        {charging ? (
          <Box role="status" sx={{ display: 'grid', justifyItems: 'center', gap: 1, py: 2, textAlign: 'center' }}>
            <CircularProgress />
            <Typography variant="subtitle1">{WAITING}</Typography>
            <Typography variant="body2" color="text.secondary">{WAITING_HINT}</Typography>
          </Box>
        ) : (
          <Box
            component="form"
            noValidate
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
            sx={{ display: 'grid', gap: 2 }}
          >
            <Box>
              <FormLabel id={`${titleId}-titular`}>¿Quién es el titular de la tarjeta?</FormLabel>
              <RadioGroup row aria-labelledby={`${titleId}-titular`} value={holder} onChange={(e) => chooseHolder(e.target.value as 'mismo' | 'otra')}>
                <FormControlLabel value="mismo" control={<Radio />} label="Mismo cliente" disabled={suggested === ''} />
                <FormControlLabel value="otra" control={<Radio />} label="Otra cédula" />
              </RadioGroup>
            </Box>
            <TextField
              label="Cédula del titular de la tarjeta"
              value={doc}
              inputRef={docField}
              disabled={holder === 'mismo'}
              onChange={(e) => setDoc(digitsOf(e.target.value))}
              helperText={holder === 'mismo'
                ? 'La del cliente de la factura.'
                : 'El banco la verifica contra el tarjetahabiente: tiene que ser la de quien pasa la tarjeta.'}
              slotProps={{ htmlInput: { inputMode: 'numeric' } }}
            />
            {asksAccount && (
              <Box>
                <FormLabel id={`${titleId}-cuenta`}>Cuenta a debitar</FormLabel>
                <RadioGroup row aria-labelledby={`${titleId}-cuenta`} value={account} onChange={(e) => setAccount(e.target.value as AccountType)}>
                  <FormControlLabel value="corriente" control={<Radio />} label="Corriente" />
                  <FormControlLabel value="ahorro" control={<Radio />} label="Ahorro" />
                  <FormControlLabel value="especial" control={<Radio />} label="Especial" />
                </RadioGroup>
              </Box>
            )}
            {/* Enter in the field submits through the form. */}
            <button type="submit" hidden aria-hidden tabIndex={-1} />
          </Box>
        )}
        {error && <Alert severity="error">{error}</Alert>}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={charging}>Cancelar</Button>
        <Button variant="contained" disabled={charging} onClick={() => void submit()}>
          {charging ? 'Cobrando…' : 'Cobrar'}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
