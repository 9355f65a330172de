// "Anular el cobro con tarjeta": taking a charged card payment off asks the card terminal
// for its void first; the payment leaves only when the terminal approves it.
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { useId, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { Dormant } from '../sales/dormant';
import type { Payment } from './payment';
import type { CardType } from './payment-entry-types';
import type { PaymentMethod } from './payment-method';

/** A void asked of the card terminal for a payment already charged. */
export interface TerminalVoidRequest {
  amountBs: number;
  cardType: CardType;
  chargeId: string;
  provider: string;
  reference?: string;
}

export interface TerminalVoidResult {
  approved: boolean;
  message?: string;
}

export const VOID_TITLE = 'Anular el cobro con tarjeta';
export const VOID_CHARGED = 'Este pago YA se le cobró al cliente en el punto de venta. Quitarlo del sistema no le devuelve la plata: hay que anularlo en el equipo.';
export const VOID_ASKS = 'Se le va a pedir la anulación al punto de venta. Si la confirma, el pago se quita; si no, el pago se mantiene porque el cobro sigue hecho.';
export const VOID_ON_DEVICE = 'Desde esta pantalla no se puede pedir la anulación: anúlelo en el equipo del punto de venta. El pago se queda aquí mientras el cobro siga hecho.';
export const VOID_NO_PROVIDER = 'No se sabe con qué punto de venta se cobró: anúlelo en el equipo.';
export const VOID_DONE = 'Cobro anulado en el punto de venta.';

const noAmountText = (ref: string | undefined) => (ref
  ? `No se guardó el monto exacto de este cobro. Anúlelo desde el punto de venta con la referencia ${ref}.`
  : 'No se guardó el monto exacto de este cobro. Anúlelo desde el punto de venta.');

export interface ChargeVoidOptions {
  methods: readonly PaymentMethod[];
  /** Voids a charge on its terminal; without it a charged card stays until voided on the device. */
  onVoidCharge?: (request: TerminalVoidRequest) => Promise<TerminalVoidResult>;
  /** Takes the voided payment off. */
  onVoided: (payment: Payment) => void;
  /** Called when the dialog closes, voided or not. */
  onClosed?: () => void;
  /** What the dialog shows of the payment (its label and details). */
  describe?: (payment: Payment) => ReactNode;
}

export function useChargeVoid({ methods, onVoidCharge, onVoided, onClosed, describe }: ChargeVoidOptions): { ask: (payment: Payment) => void; dialog: ReactNode } {
  const titleId = useId();
  const [voiding, setVoiding] = useState<Payment | null>(null);
  const [busy, setBusy] = useState(false);
  const close = () => {
    setVoiding(null);
    onClosed?.();
  };

  const askVoid = async (payment: Payment) => {
    const provider = methods.find((m) => m.code === payment.posTerminalCode)?.posDriver?.trim();
    if (!provider) {
      toast.error(VOID_NO_PROVIDER);
      return close();
    }
    if (!(Number(payment.terminalChargeBs) > 0)) {
      toast.error(noAmountText(payment.referenceNumber), { duration: 12_000 });
      return close();
    }
    setBusy(true);
    try {
      const result = await onVoidCharge!({
        amountBs: Number(payment.terminalChargeBs), cardType: payment.cardType ?? 'debito', chargeId: payment.terminalChargeId!,
        provider, ...(payment.referenceNumber ? { reference: payment.referenceNumber } : {}),
      });
      if (result.approved) {
        onVoided(payment);
        toast.success(VOID_DONE);
      } else {
        toast.error(`No se pudo anular: ${result.message ?? 'el punto de venta no la confirmó.'}`, { duration: 10_000 });
      }
    } catch (error) {
      toast.error(`No se pudo anular: ${error instanceof Error ? error.message : String(error)}`, { duration: 10_000 });
    } finally {
      setBusy(false);
      close();
    }
  };

  const dialog = (
    <Dormant open={voiding !== null}>
    <Dialog open={voiding !== null} onClose={() => !busy && close()} aria-labelledby={titleId}>
      <DialogTitle id={titleId}>{VOID_TITLE}</DialogTitle>
      <DialogContent>
        <Typography variant="body2" sx={{ mb: 1 }}>{VOID_CHARGED}</Typography>
        {voiding && describe && <Typography variant="body2" component="div" sx={{ mb: 1, fontWeight: 600 }}>{describe(voiding)}</Typography>}
        <Typography variant="body2">{onVoidCharge ? VOID_ASKS : VOID_ON_DEVICE}</Typography>
      </DialogContent>
      <DialogActions>
        <Button onClick={close} disabled={busy} autoFocus>Dejarlo como está</Button>
        {onVoidCharge && (
          <Button variant="contained" color="error" disabled={busy} onClick={() => voiding && void askVoid(voiding)}>
            {busy ? 'Anulando…' : 'Anular el cobro'}
          </Button>
        )}
      </DialogActions>
    </Dialog>
    </Dormant>
  );
  return { ask: setVoiding, dialog };
}
