// One field of a provider-menu form: a select, a date or a text filtered by its format.
// The problem shows as help text only once the field has a value; until then, its hint.
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import type { MenuField } from '../../providers/menu-types';
import { localToday } from '../../providers/sitef-menu';
import { filterMenuFieldInput } from './menu-fields';

export interface MenuFieldInputProps {
  field: MenuField;
  value: string;
  problema: string | null;
  /** The choices of a select; the field's own when absent. */
  options?: readonly { label: string; value: string }[];
  onChange: (value: string) => void;
}

const INPUT_MODES: Partial<Record<NonNullable<MenuField['formato']>, 'decimal' | 'numeric' | 'tel'>> = {
  monto: 'decimal', digitos: 'numeric', telefono: 'tel',
};

export function MenuFieldInput({ field, value, problema, options, onChange }: MenuFieldInputProps) {
  const showProblem = value.trim() !== '' && problema !== null;
  const common = {
    label: field.label,
    value,
    fullWidth: true,
    size: 'small' as const,
    required: !field.optional,
    error: showProblem,
    helperText: showProblem ? problema : field.hint,
  };
  if (field.kind === 'select') {
    return (
      <TextField {...common} select onChange={(e) => onChange(e.target.value)}>
        {(options ?? field.options ?? []).map((o) => <MenuItem key={o.value} value={o.value}>{o.label}</MenuItem>)}
      </TextField>
    );
  }
  if (field.kind === 'date') {
    const today = localToday();
    return (
      <TextField
        {...common} type="date"
        slotProps={{ inputLabel: { shrink: true }, htmlInput: field.noFutura ? { max: today } : {} }}
        // A date after today is refused as it is picked, not only flagged.
        onChange={(e) => { if (!(field.noFutura && e.target.value > today)) onChange(e.target.value); }}
      />
    );
  }
  const inputMode = field.formato ? INPUT_MODES[field.formato] : undefined;
  return (
    <TextField
      {...common}
      slotProps={{ htmlInput: inputMode ? { inputMode } : {} }}
      onChange={(e) => onChange(filterMenuFieldInput(field, e.target.value))}
    />
  );
}
