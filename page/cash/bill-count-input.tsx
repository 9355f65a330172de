// Count fields of one currency's bills, one per denomination, digits only, with the
// total counted below.
import Box from '@mui/material/Box';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { currencySymbol, denomsFor, formatBillAmount, sumDenoms, type BillCounts } from './denominations';

export interface BillCountInputProps {
  currency: string;
  counts: BillCounts;
  onChange: (counts: Record<number, string>) => void;
  disabled?: boolean;
  label?: string;
}

export function BillCountInput({ currency, counts, onChange, disabled, label }: BillCountInputProps) {
  const denoms = denomsFor(currency);
  const symbol = currencySymbol(currency);
  const setCount = (denomination: number, typed: string) => {
    const next: Record<number, string> = {};
    for (const d of denoms) next[d] = String(counts[d] ?? '');
    next[denomination] = typed.replace(/\D/g, '');
    onChange(next);
  };
  return (
    <Box component="fieldset" sx={{ border: 0, p: 0, m: 0 }} aria-label={label}>
      {label && <Typography component="legend" variant="subtitle2" sx={{ mb: 1 }}>{label}</Typography>}
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(84px, 1fr))', gap: 1 }}>
        {denoms.map((d) => (
          <TextField
            key={d}
            size="small"
            label={`${symbol}${d}`}
            value={String(counts[d] ?? '')}
            onChange={(e) => setCount(d, e.target.value)}
            disabled={disabled}
            slotProps={{ htmlInput: { inputMode: 'numeric' } }}
          />
        ))}
      </Box>
      <Typography variant="body2" sx={{ mt: 1 }}>
        Total contado: <strong>{formatBillAmount(currency, sumDenoms(denoms, counts))}</strong>
      </Typography>
    </Box>
  );
}
