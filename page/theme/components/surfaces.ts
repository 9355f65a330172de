// Surfaces and feedback: flat paper, rounded cards and dialogs with their own
// shadows, dark tooltips, per-severity alert icons.
import type { Components, Theme } from '@mui/material/styles';

export const dialogOverrides: Components<Theme> = {
  MuiDialog: {
    styleOverrides: {
      paper: ({ theme }) => ({ margin: 16, boxShadow: theme.customShadows.dialog, borderRadius: 16 }),
      paperFullScreen: { margin: 0, borderRadius: 0 },
    },
  },
  MuiDialogTitle: { styleOverrides: { root: { padding: '24px 24px 14px' } } },
  MuiDialogContent: {
    styleOverrides: {
      root: { padding: '10px 24px 0' },
      dividers: ({ theme }) => ({ borderTop: 0, borderBottomStyle: 'dashed', borderBottomColor: theme.palette.divider, paddingBottom: 24 }),
    },
  },
  MuiDialogActions: { defaultProps: { disableSpacing: true }, styleOverrides: { root: { padding: 24, gap: 12 } } },
};

export const surfaces: Components<Theme> = {
  MuiPaper: {
    defaultProps: { elevation: 0 },
    styleOverrides: {
      root: { backgroundImage: 'none' },
      outlined: ({ theme }) => ({ borderColor: theme.palette.shared.paperOutlined }),
    },
  },
  MuiCard: {
    styleOverrides: {
      root: ({ theme }) => ({ position: 'relative', borderRadius: 16, boxShadow: theme.customShadows.card, zIndex: 0 }),
    },
  },
  MuiAppBar: {
    defaultProps: { color: 'transparent' },
    styleOverrides: { root: { boxShadow: 'none' } },
  },
  MuiTooltip: {
    styleOverrides: {
      tooltip: ({ theme }) => ({ backgroundColor: theme.palette.grey[800], borderRadius: 6 }),
      arrow: ({ theme }) => ({ color: theme.palette.grey[800] }),
    },
    defaultProps: { slotProps: { popper: { modifiers: [{ name: 'offset', options: { offset: [0, -4] } }] } } },
  },
  MuiMenuItem: { styleOverrides: { root: { borderRadius: 6 } } },
  ...dialogOverrides,
};
