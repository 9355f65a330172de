// The payments of a sale (or the refunds of a return) as lines. A removal is the host's
// call: a charged card or a sent refund is locked here when the host asks, and what
// removing a charged card means (its void) is decided by the panel, not by this list.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { memo } from 'react';
import { Iconify } from '../kit/icons/iconify';
import { formatBs, formatUsd } from '../model/formats';
import type { Payment } from './payment';

export interface PaymentListProps {
  payments: readonly Payment[];
  onRemove: (id: number) => void;
  /** Lines already charged on a card terminal or sent by the bank cannot be removed. */
  lockTerminalLines?: boolean;
  returnMode?: boolean;
}

const VALIDATED = 'Confirmado por el banco. Si lo quita, queda validado y sin usar para otro cobro.';
const VALIDATED_RETURN = 'Enviado al cliente por el proveedor de pagos.';
const LOCKED_CARD = 'La anulación ya se hizo: el banco le devolvió la plata al cliente y no se puede deshacer.';
const LOCKED_MOBILE = 'El reembolso ya salió por Pago Móvil: el cliente lo recibió y no se puede deshacer.';

/** Bolivars for a bolivar payment that carries them; dollars otherwise. */
export function paymentAmountText(p: Payment): string {
  const bs = p.enteredBs ?? p.terminalChargeBs;
  return !p.isFx && bs != null ? formatBs(bs) : formatUsd(p.amountUSD);
}

// Memoised: the sales screen renders on every scan, and the payments seldom change with it.
export const PaymentList = memo(function PaymentList({ payments, onRemove, lockTerminalLines = false, returnMode = false }: PaymentListProps) {
  if (payments.length === 0) {
    return <Typography variant="body2" color="text.secondary">Ningún pago registrado</Typography>;
  }
  return (
    <Box component="ul" sx={{ listStyle: 'none', m: 0, p: 0, display: 'grid', gap: 1 }}>
      {payments.map((p) => {
        const locked = lockTerminalLines && !!(p.terminalChargeId || p.paymentValidationId);
        return (
          <Box component="li" key={p.id} aria-label={p.methodLabel}
            sx={{ display: 'flex', alignItems: 'center', gap: 1, p: 1, borderRadius: 1, bgcolor: 'background.neutral' }}>
            <Box sx={{ flex: 1, minWidth: 0 }}>
              <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.5 }}>
                <Typography variant="subtitle2">{p.methodLabel}</Typography>
                {p.paymentValidationId && (
                  <Tooltip title={returnMode ? VALIDATED_RETURN : VALIDATED}>
                    <Iconify icon="solar:check-circle-bold" width={16} sx={{ color: 'success.main' }} aria-label="Validado" />
                  </Tooltip>
                )}
                {p.isFx && !returnMode && <Chip label="IGTF" size="small" color="warning" variant="outlined" />}
              </Box>
              <Typography variant="caption" color="text.secondary" noWrap component="div" title={p.details}>{p.details}</Typography>
            </Box>
            <Typography variant="subtitle2">{paymentAmountText(p)}</Typography>
            {locked ? (
              <Tooltip title={p.terminalChargeId ? LOCKED_CARD : LOCKED_MOBILE}>
                <Iconify icon="solar:shield-check-bold" sx={{ color: 'text.disabled' }} aria-label="No se puede quitar" />
              </Tooltip>
            ) : (
              <IconButton size="small" aria-label="quitar pago" onClick={() => onRemove(p.id)}>
                <Iconify icon="solar:trash-bin-trash-bold" width={18} />
              </IconButton>
            )}
          </Box>
        );
      })}
    </Box>
  );
});
