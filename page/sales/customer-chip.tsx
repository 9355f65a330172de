// The sale's customer in the sales screen's header: who it is (document, name, type),
// the way to the clinical profile for a registered customer, and the remove button,
// which a return replaces with a lock (the customer is the returned invoice's).
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { memo } from 'react';
import { Iconify } from '../kit/icons/iconify';
import { formatRif } from '../model/formats';
import type { CartCustomer } from './customers-at-counter';

export const NO_CUSTOMER_TEXT = 'Sin cliente — búsquelo por cédula para poder facturar';
export const RETURN_LOCK_TEXT = 'En una devolución el cliente es el de la factura.';

export interface CustomerChipProps {
  customer: CartCustomer | null;
  /** The customer's clinical profile has alerts: the chip turns red. */
  hasAlerts?: boolean;
  /** In return mode the customer cannot be removed. */
  returnMode?: boolean;
  onRemove?: () => void;
  /** Opens the clinical profile; "VER PERFIL" shows only with it and for a customer with id. */
  onViewProfile?: (customerId: string) => void;
}

function CustomerChipBody({ customer, hasAlerts = false, returnMode = false, onRemove, onViewProfile }: CustomerChipProps) {
  const alert = Boolean(customer && hasAlerts);
  const profileOf = customer?.id && onViewProfile ? customer.id : null;
  return (
    <Box
      role="group"
      aria-label="Cliente Actual"
      data-testid="cliente-actual"
      data-alerta={alert ? 'si' : undefined}
      sx={{
        width: 260, flexShrink: 0, px: 1.25, py: 0.75, borderRadius: 1, border: 1, display: 'flex', alignItems: 'center', gap: 1,
        borderColor: alert ? 'error.main' : 'divider',
        bgcolor: alert ? 'error.lighter' : 'background.paper',
        color: alert ? 'error.darker' : 'text.primary',
      }}
    >
      <Box sx={{ minWidth: 0, flexGrow: 1 }}>
        <Typography variant="caption" sx={{ color: alert ? 'inherit' : 'text.secondary', display: 'block' }}>Cliente Actual:</Typography>
        {customer ? (
          <>
            <Typography variant="subtitle2" noWrap title={customer.name}>{customer.name}</Typography>
            <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.75, minWidth: 0 }}>
              <Typography variant="caption" noWrap sx={{ fontFamily: 'monospace' }}>{formatRif(customer.doc)}</Typography>
              <Typography variant="caption" noWrap sx={{ color: alert ? 'inherit' : 'text.secondary' }}>· {customer.type}</Typography>
              {profileOf && (
                <Button size="small" color={alert ? 'error' : 'primary'} onClick={() => onViewProfile?.(profileOf)}
                  sx={{ ml: 'auto', minWidth: 0, px: 0.5, py: 0, fontSize: 11, lineHeight: 1.6 }}>
                  VER PERFIL
                </Button>
              )}
            </Box>
          </>
        ) : (
          <Typography variant="body2" sx={{ color: 'text.secondary', lineHeight: 1.3 }}>{NO_CUSTOMER_TEXT}</Typography>
        )}
      </Box>
      {customer && (returnMode ? (
        <Tooltip title={RETURN_LOCK_TEXT}>
          <Box component="span" role="img" aria-label={RETURN_LOCK_TEXT} sx={{ display: 'inline-flex', p: 0.5 }}>
            <Iconify icon="solar:lock-password-outline" width={18} />
          </Box>
        </Tooltip>
      ) : (
        <IconButton size="small" aria-label="quitar cliente" title="quitar cliente" onClick={onRemove} disabled={!onRemove}>
          <Iconify icon="mingcute:close-line" width={18} />
        </IconButton>
      ))}
    </Box>
  );
}

/** Drawn again only when its props change, not on every scan of the screen around it. */
export const CustomerChip = memo(CustomerChipBody);
