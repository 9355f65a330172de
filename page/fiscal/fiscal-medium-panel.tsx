// Which fiscal payment medium each payment method closes in, as the X report will show it.
import Box from '@mui/material/Box';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { fiscalMediumLabel, fiscalMediumWithLabel, type FiscalMediumSource } from './media';

export interface PanelPaymentMethod extends FiscalMediumSource {
  name: string;
  isActive?: boolean;
}

interface Row {
  label: string;
  medium: number;
  mediumLabel: string;
}

export function fiscalMediumRows(methods: readonly PanelPaymentMethod[], igtfEnabled: boolean, igtfMedium: number | null): Row[] {
  const rows: Row[] = methods
    .filter((method) => method.isActive !== false)
    .map((method) => {
      const { medium, label } = fiscalMediumWithLabel(method, igtfEnabled);
      return { label: method.name, medium, mediumLabel: label };
    });
  if (rows.length === 0) return [];
  if (igtfEnabled && igtfMedium !== null) {
    rows.push({ label: 'IGTF (divisas)', medium: igtfMedium, mediumLabel: fiscalMediumLabel(igtfMedium) });
  }
  return rows.sort((a, b) => a.medium - b.medium);
}

export function FiscalMediumPanel({
  methods,
  igtfEnabled,
  igtfMedium,
}: {
  methods: readonly PanelPaymentMethod[];
  igtfEnabled: boolean;
  igtfMedium: number | null;
}) {
  const rows = fiscalMediumRows(methods, igtfEnabled, igtfMedium);
  if (rows.length === 0) return null;
  return (
    <Box>
      <Typography variant="subtitle2">Correspondencia con el Reporte X (medio de pago fiscal):</Typography>
      <Stack component="ul" spacing={0.5} sx={{ pl: 0, listStyle: 'none' }}>
        {rows.map((row) => (
          <Typography component="li" variant="body2" key={`${row.label}-${row.medium}`}>
            {row.label} →{' '}
            <Box component="span" sx={{ fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace' }}>
              {row.mediumLabel}
            </Box>
          </Typography>
        ))}
      </Stack>
      <Typography variant="caption" color="text.secondary">
        Los nombres (EFECTIVO 1, TARJETA 1…) son los de fábrica de la impresora; se pueden reprogramar.
      </Typography>
    </Box>
  );
}
