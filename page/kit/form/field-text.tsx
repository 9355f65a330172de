// A text field bound to the form field of the same name. Type "number" is a text
// input that keeps digits and one point, and stores a number (or '') on leaving.
import TextField, { type TextFieldProps } from '@mui/material/TextField';
import { Controller, useFormContext } from 'react-hook-form';
import { numberToText, sanitizeNumberText, textToNumber } from './number-text';

export type FieldTextProps = Omit<TextFieldProps, 'name'> & { name: string };

export function FieldText({ name, helperText, slotProps, type = 'text', sx, ...rest }: FieldTextProps) {
  const { control } = useFormContext();
  const isNumber = type === 'number';

  return (
    <Controller
      name={name}
      control={control}
      render={({ field, fieldState: { error } }) => (
        <TextField
          {...field}
          {...rest}
          fullWidth
          type={isNumber ? 'text' : type}
          value={isNumber ? numberToText(field.value) : (field.value ?? '')}
          onChange={(event) =>
            field.onChange(isNumber ? sanitizeNumberText(event.target.value) : event.target.value)
          }
          onBlur={(event) => {
            if (isNumber) field.onChange(textToNumber(event.target.value));
            field.onBlur();
          }}
          error={!!error}
          helperText={error?.message ?? helperText}
          sx={[{ minWidth: 0 }, ...(Array.isArray(sx) ? sx : [sx])]}
          slotProps={{
            ...slotProps,
            htmlInput: {
              autoComplete: 'new-password',
              ...(isNumber ? { inputMode: 'decimal', pattern: '[0-9]*\\.?[0-9]*' } : {}),
              ...(slotProps?.htmlInput as object | undefined),
            },
          }}
        />
      )}
    />
  );
}
