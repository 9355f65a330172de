// Page-wide styles: full-height flex columns, bare lists, no number spinners, and
// the top progress bar of page changes.
import type { Components, Theme } from '@mui/material/styles';

export const globalStyles: Components<Theme> = {
  MuiCssBaseline: {
    styleOverrides: (theme: Theme) => ({
      '*': { boxSizing: 'border-box' },
      html: { height: '100%', WebkitOverflowScrolling: 'touch' },
      body: { display: 'flex', flex: '1 1 auto', minHeight: '100%', flexDirection: 'column' },
      '#root, #root__layout': { display: 'flex', flex: '1 1 auto', minHeight: '100%', flexDirection: 'column' },
      img: { maxWidth: '100%', verticalAlign: 'middle' },
      ul: { margin: 0, padding: 0, listStyleType: 'none' },
      'input[type=number]': {
        MozAppearance: 'textfield',
        '&::-webkit-outer-spin-button, &::-webkit-inner-spin-button': { margin: 0, WebkitAppearance: 'none' },
      },
      '#nprogress': { pointerEvents: 'none' },
      '#nprogress .bar': {
        top: 0,
        left: 0,
        height: 2.5,
        width: '100%',
        position: 'fixed',
        zIndex: theme.zIndex.snackbar + 100,
        backgroundColor: theme.palette.primary.main,
      },
    }),
  },
};
