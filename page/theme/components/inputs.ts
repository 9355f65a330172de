// Fields: outlined by default, bold shrunk labels, hint text with an icon, no spin
// buttons; Autocomplete and table pagination speak Spanish.
import type { Components, Theme } from '@mui/material/styles';

export const inputs: Components<Theme> = {
  MuiTextField: { defaultProps: { variant: 'outlined' } },
  MuiFormControl: { defaultProps: { variant: 'outlined' } },
  MuiInputLabel: { styleOverrides: { shrink: { fontWeight: 600 } } },
  MuiFormHelperText: {
    styleOverrides: {
      root: { display: 'flex', alignItems: 'center', gap: 6, '& > svg': { width: 16, height: 16, flexShrink: 0 } },
    },
  },
  MuiOutlinedInput: {
    styleOverrides: {
      notchedOutline: ({ theme }) => ({ borderColor: theme.palette.shared.inputOutlined }),
    },
  },
  MuiAutocomplete: {
    defaultProps: {
      openText: 'Abrir',
      closeText: 'Cerrar',
      clearText: 'Borrar',
      noOptionsText: 'Sin opciones',
      loadingText: 'Cargando…',
    },
  },
  MuiTablePagination: {
    defaultProps: {
      labelRowsPerPage: 'Filas por página:',
      labelDisplayedRows: ({ from, to, count }) => `${from}–${to} de ${count !== -1 ? count : `más de ${to}`}`,
      getItemAriaLabel: (type) =>
        ({
          first: 'Ir a la primera página',
          previous: 'Ir a la página anterior',
          next: 'Ir a la página siguiente',
          last: 'Ir a la última página',
        })[type],
    },
  },
  MuiTableCell: { styleOverrides: { root: ({ theme }) => ({ borderBottomColor: theme.palette.divider }) } },
};
