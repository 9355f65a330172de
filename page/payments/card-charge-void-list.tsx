// "Devolver a la tarjeta": in a return, each card charge of the returned sale with its
// void (confirmed first, since it cannot be undone) or the reason it cannot be voided.
// The void leaves the charge marked until the return is registered.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { useId, useState } from 'react';
import { toast } from 'sonner';
import { formatBs } from '../model/formats';
import { ProviderBrandMark } from '../providers/provider-brand-mark';
import { voidTerminalCharge, type FindProvider } from './card-charge';
import { canVoidCharge, chargeUsdValue, type SaleTerminalCharge } from './card-charge-return';

export const VOID_CANNOT_UNDO =
  'La anulación no se puede deshacer. Después de esto hay que terminar la devolución para que quede la nota de crédito y la mercancía vuelva al inventario.';
export const VOIDED_FOR_RETURN = 'Anulado: la plata ya volvió a la tarjeta del cliente.';

export interface CardChargeVoidListProps {
  charges: readonly SaleTerminalCharge[];
  /** Dollars still to give back. */
  pendingUsd: number;
  /** The returned sale's rate, else the current one. */
  rate: number;
  onVoided: (charge: SaleTerminalCharge, usd: number) => void;
  findProvider?: FindProvider;
}

const captionOf = (c: SaleTerminalCharge) =>
  `${c.cardBrand || 'tarjeta'} ***${c.cardLast4 ?? ''} · Nº ${c.reference ?? ''} · lote ${c.batch ?? ''}`;

export function CardChargeVoidList({ charges, pendingUsd, rate, onVoided, findProvider }: CardChargeVoidListProps) {
  const titleId = useId();
  const [asking, setAsking] = useState<SaleTerminalCharge | null>(null);
  const [busy, setBusy] = useState(false);
  if (charges.length === 0) return null;

  const confirm = async (charge: SaleTerminalCharge) => {
    setBusy(true);
    try {
      const result = await voidTerminalCharge({
        chargeId: charge.id, provider: charge.provider, amountBs: charge.amountBs, cardType: charge.cardType,
        reference: charge.reference ?? '', awaitingReturn: true,
      }, findProvider);
      if (result.approved) {
        toast.success(VOIDED_FOR_RETURN);
        onVoided(charge, chargeUsdValue(charge, rate));
      } else {
        toast.error(`No se pudo anular: ${result.message}`, { duration: 12_000 });
      }
    } finally {
      setBusy(false);
      setAsking(null);
    }
  };

  return (
    <Box sx={{ display: 'grid', gap: 1 }}>
      {charges.map((charge) => {
        const verdict = canVoidCharge(charge, pendingUsd, rate);
        return (
          <Box
            key={charge.id}
            role="group"
            aria-label={`Devolver a la tarjeta ${charge.reference ?? charge.id}`}
            sx={{ p: 1.5, borderRadius: 1, border: verdict.ok ? 2 : 1, borderColor: verdict.ok ? 'primary.main' : 'divider', display: 'grid', gap: 0.5 }}
          >
            <Box sx={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 1 }}>
              <Typography variant="subtitle2">Devolver a la tarjeta</Typography>
              <ProviderBrandMark providerKey={charge.provider} />
            </Box>
            <Typography sx={{ fontWeight: 700, fontFamily: 'monospace' }}>{formatBs(charge.amountBs)}</Typography>
            <Typography variant="caption" color="text.secondary">{captionOf(charge)}</Typography>
            {verdict.ok ? (
              <Box>
                <Button size="small" variant="contained" onClick={() => setAsking(charge)}>Anular el cobro y reembolsar</Button>
              </Box>
            ) : (
              <Typography variant="body2" color="text.secondary">{verdict.reason}</Typography>
            )}
          </Box>
        );
      })}
      <Typography variant="body2" color="text.secondary">O reintegre por otra vía:</Typography>
      <Dialog open={asking !== null} onClose={() => !busy && setAsking(null)} aria-labelledby={titleId}>
        <DialogTitle id={titleId}>¿Anular el cobro?</DialogTitle>
        <DialogContent sx={{ display: 'grid', gap: 1.5 }}>
          {asking && (
            <Typography>{`Se le devuelven ${formatBs(asking.amountBs)} a la tarjeta ${asking.cardBrand || 'tarjeta'} ***${asking.cardLast4 ?? ''}.`}</Typography>
          )}
          <Alert severity="warning">{VOID_CANNOT_UNDO}</Alert>
        </DialogContent>
        <DialogActions>
          <Button onClick={() => setAsking(null)} disabled={busy}>Volver</Button>
          <Button variant="contained" color="error" disabled={busy} onClick={() => asking && void confirm(asking)}>Anular y reembolsar</Button>
        </DialogActions>
      </Dialog>
    </Box>
  );
}
