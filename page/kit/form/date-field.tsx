// A date input shown and edited as DD/MM/YYYY whose value and changes are "YYYY-MM-DD"
// texts; the desktop picker, as a till has mouse and keyboard. Clearing sends "";
// an invalid date being typed sends nothing.
import { AdapterDayjs } from '@mui/x-date-pickers/AdapterDayjs';
import { DesktopDatePicker } from '@mui/x-date-pickers/DesktopDatePicker';
import { LocalizationProvider } from '@mui/x-date-pickers/LocalizationProvider';
import { esES } from '@mui/x-date-pickers/locales';
import dayjs, { type Dayjs } from 'dayjs';
import 'dayjs/locale/es';

const ISO = 'YYYY-MM-DD';
const spanishTexts = esES.components.MuiLocalizationProvider.defaultProps.localeText;

/** Only the first 10 characters count; anything not a real date reads as empty. */
function parseIsoDate(value: string | null | undefined): Dayjs | null {
  const text = (value ?? '').slice(0, 10);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return null;
  const date = dayjs(text, ISO);
  return date.isValid() && date.format(ISO) === text ? date : null;
}

export interface DateFieldProps {
  value: string | null | undefined;
  onChange: (value: string) => void;
  onBlur?: () => void;
  label?: string;
  helperText?: string;
  error?: boolean;
  disabled?: boolean;
  required?: boolean;
  fullWidth?: boolean;
  name?: string;
  size?: 'small' | 'medium';
  /** Bounds as "YYYY-MM-DD". */
  minDate?: string;
  maxDate?: string;
}

export function DateField({ value, onChange, onBlur, label, helperText, error, disabled, required, fullWidth, name, size, minDate, maxDate }: DateFieldProps) {
  const min = parseIsoDate(minDate);
  const max = parseIsoDate(maxDate);
  return (
    <LocalizationProvider dateAdapter={AdapterDayjs} adapterLocale="es" localeText={spanishTexts}>
      <DesktopDatePicker
        value={parseIsoDate(value)}
        format="DD/MM/YYYY"
        label={label}
        disabled={disabled}
        {...(min && { minDate: min })}
        {...(max && { maxDate: max })}
        onChange={(next) => {
          if (next === null) onChange('');
          else if (next.isValid()) onChange(next.format(ISO));
        }}
        slotProps={{
          field: { clearable: !required },
          textField: { name, helperText, error, required, fullWidth, size, onBlur },
        }}
      />
    </LocalizationProvider>
  );
}
