// The red band over the cart while a return is on the screen: which ticket, the rate the
// money goes back at, and the way out.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { bannerRateText } from './return-start';

export interface ReturnBannerProps {
  /** The ticket number as the cashier knows it. */
  invoiceId: string | number;
  tasaDeLaFactura: number | null;
  tasaDeHoy: number | null;
  onCancel: () => void;
}

export function ReturnBanner({ invoiceId, tasaDeLaFactura, tasaDeHoy, onCancel }: ReturnBannerProps) {
  const rateText = bannerRateText(tasaDeLaFactura, tasaDeHoy);
  return (
    <Box role="region" aria-label="Modo devolución" sx={{ display: 'flex', alignItems: 'center', gap: 2, px: 2, py: 1, bgcolor: '#fee2e2', color: '#7f1d1d' }}>
      <Box sx={{ flex: 1, minWidth: 0 }}>
        <Typography variant="subtitle2" fontWeight={800}>{`MODO DEVOLUCIÓN ACTIVO — TICKET #${String(invoiceId)}`}</Typography>
        <Typography variant="body2">
          Seleccione la cantidad de artículos que el cliente va a retornar. Los artículos devueltos reingresarán al inventario al procesar.
        </Typography>
        {rateText && <Typography variant="body2" fontWeight={600}>{rateText}</Typography>}
      </Box>
      <Button variant="contained" color="error" onClick={onCancel}>Abortar Devolución</Button>
    </Box>
  );
}
