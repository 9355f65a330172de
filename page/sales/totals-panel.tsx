// The cart's totals under the table: the big total in bolivars and dollars (with the units
// still to scan), the tax rows, the savings and the remaining amount. Figures come from
// `totalsFigures`.
import Box from '@mui/material/Box';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import useMediaQuery from '@mui/material/useMediaQuery';
import { memo, type ReactNode } from 'react';
import { formatBs, formatDate } from '../model/formats';
import type { Payment } from '../payments/payment';
import type { CartTotals } from './cart-totals';
import { bigTotalFontPx, totalsFigures, vatRateText } from './totals-panel-figures';

export interface FacturaAfectada {
  fecha?: string | null;
  numero?: string | null;
  tasa?: number | null;
  igtfRate?: number | null;
}

export interface TotalsPanelProps {
  totals: CartTotals;
  payments: readonly Payment[];
  returnMode: boolean;
  exchangeRate: number | null;
  displayTotalUsd?: number | null;
  igtfDevueltoBsAnclado?: number | null;
  facturaAfectada?: FacturaAfectada | null;
  /** An extra button at the right of the total. */
  accion?: ReactNode;
}

// A scan changes a few figures: the rows whose figures stay are not drawn again.
const Row = memo(function Row({ label, bs, usd, strong }: { label: string; bs: string; usd: string; strong?: boolean }) {
  return (
    <Stack direction="row" justifyContent="space-between" spacing={2}>
      <Typography variant="body2" sx={{ whiteSpace: 'pre', fontWeight: strong ? 700 : 400 }}>{label}</Typography>
      <Typography variant="body2" sx={{ fontWeight: strong ? 700 : 400 }}>
        {bs} <Typography component="span" variant="caption" color="text.secondary">{usd}</Typography>
      </Typography>
    </Stack>
  );
});

export function TotalsPanel(props: TotalsPanelProps) {
  const { returnMode, facturaAfectada } = props;
  const shortScreen = useMediaQuery('(max-height:820px)');
  const f = totalsFigures(props);
  const igtfBack = props.igtfDevueltoBsAnclado ?? null;
  return (
    <Box component="section" aria-label="Totales" sx={{ p: 1.5, borderTop: 1, borderColor: 'divider', display: 'grid', gap: 1 }}>
      <Stack direction="row" justifyContent="space-between" alignItems="flex-start" spacing={2}>
        <Box>
          <Typography variant="overline" component="h2">{returnMode ? 'Total a Devolver al Cliente' : 'Total a Pagar'}</Typography>
          <Typography data-testid="total-bs" sx={{ fontSize: bigTotalFontPx(f.totalBs, shortScreen), fontWeight: 800, lineHeight: 1.1 }}>{f.totalBs}</Typography>
          <Typography data-testid="total-usd" variant="h6" color="text.secondary">{f.totalUsd}</Typography>
          {f.toScan && <Typography variant="caption" color="warning.main">{f.toScan}</Typography>}
        </Box>
        {props.accion}
      </Stack>
      {returnMode && facturaAfectada?.tasa ? (
        <Box>
          <Typography variant="body2">
            {`${facturaAfectada.numero ? `Factura N° ${facturaAfectada.numero}` : 'Factura del ticket'}${facturaAfectada.fecha ? ` del ${formatDate(facturaAfectada.fecha)}` : ''} · cobrada a Bs ${facturaAfectada.tasa.toFixed(4).replace('.', ',')}`}
          </Typography>
          <Box sx={{ p: 1, borderRadius: 1, bgcolor: 'action.hover' }}>
            <Row label="Mercancía devuelta:" bs={f.totalBs} usd={f.totalUsd} />
            {igtfBack !== null && facturaAfectada.tasa > 0 && igtfBack / facturaAfectada.tasa > 0.004 && (
              <Row label={`IGTF a reintegrar (${vatRateText(facturaAfectada.igtfRate ?? 0)}):`} bs={formatBs(igtfBack)} usd="" />
            )}
          </Box>
        </Box>
      ) : null}
      {f.savings && <Typography variant="body2" color="success.main" sx={{ fontWeight: 700 }}>{f.savings}</Typography>}
      {f.rows.length > 0 && (
        <Box sx={{ p: 1, borderRadius: 1, bgcolor: 'action.hover', display: 'grid', gap: 0.25 }}>
          {f.rows.map((r) => <Row key={r.label} {...r} />)}
        </Box>
      )}
      <Row label="Saldo Restante" bs={f.remainingBs} usd={f.remainingUsd} strong />
    </Box>
  );
}
