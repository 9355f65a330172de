// "¿Cuántas al día?" on a chronic-use line of a sale with a customer: how many units a day
// the customer takes, so the back end can remind them before the medicine runs out.
import Box from '@mui/material/Box';
import TextField from '@mui/material/TextField';
import { useEffect, useState } from 'react';
import { formatDailyDose, parseDailyDose } from './cart-product';

export interface DailyDoseFieldProps {
  productName: string;
  dose: number | null | undefined;
  onSet: (dose: number | null) => void;
  disabled?: boolean;
}

export function DailyDoseField({ productName, dose, onSet, disabled = false }: DailyDoseFieldProps) {
  const [text, setText] = useState(formatDailyDose(dose));
  useEffect(() => setText(formatDailyDose(dose)), [dose]);
  // Read when the field is left or Enter is pressed; a text that is not a dose clears it.
  const commit = () => {
    const next = parseDailyDose(text);
    if (next !== (dose ?? null)) onSet(next);
    setText(formatDailyDose(next));
  };
  return (
    <Box sx={{ mt: 0.5 }}>
      <TextField
        size="small" label="¿Cuántas al día?" helperText="Para recordarle al cliente cuándo se le acaba. Opcional." value={text}
        disabled={disabled} onChange={(e) => setText(e.target.value)} onBlur={commit}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          commit();
        }}
        slotProps={{ htmlInput: { inputMode: 'decimal', 'aria-label': `¿Cuántas al día? ${productName}`, style: { width: 64 } } }}
      />
    </Box>
  );
}
