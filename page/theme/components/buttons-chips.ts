// Buttons and chips: "inherit" flat buttons with four sizes and a soft variant;
// chips soft by default (dark text on the colour at 16 %).
import type { Components, CSSObject, Theme } from '@mui/material/styles';
import { alpha } from '@mui/material/styles';
import { opacityTokens } from '../opacity';
import { paletteColorNames } from '../palette';

const softOf = (theme: Theme, color: string, clickable: boolean): CSSObject => {
  if (color === 'default' || color === 'inherit') {
    return {
      color: theme.palette.text.primary,
      backgroundColor: alpha(theme.palette.grey[500], opacityTokens.soft.bg),
      ...(clickable && { '&:hover': { backgroundColor: alpha(theme.palette.grey[500], opacityTokens.soft.hoverBg) } }),
    };
  }
  const c = theme.palette[color as (typeof paletteColorNames)[number]];
  return {
    color: c.dark,
    backgroundColor: alpha(c.main, opacityTokens.soft.bg),
    ...(clickable && { '&:hover': { backgroundColor: alpha(c.main, opacityTokens.soft.hoverBg) } }),
  };
};

export const buttonsAndChips: Components<Theme> = {
  MuiButton: {
    defaultProps: { color: 'inherit', disableElevation: true },
    styleOverrides: {
      root: ({ theme, ownerState }) => ({
        ...(ownerState.variant === 'soft' && softOf(theme, ownerState.color ?? 'inherit', true)),
        ...(ownerState.variant === 'contained' &&
          ownerState.color === 'inherit' && {
            color: theme.palette.common.white,
            backgroundColor: theme.palette.grey[800],
            '&:hover': { backgroundColor: theme.palette.grey[700] },
          }),
        ...(ownerState.variant === 'outlined' &&
          ownerState.color === 'inherit' && { borderColor: theme.palette.shared.buttonOutlined }),
      }),
      sizeSmall: { minHeight: 30, padding: '4px 8px' },
      sizeMedium: { minHeight: 36, padding: '6px 12px' },
      sizeLarge: { minHeight: 48, padding: '8px 16px' },
    },
    variants: [{ props: { size: 'xLarge' }, style: { minHeight: 56, padding: '8px 20px', fontSize: 15 / 16 + 'rem' } }],
  },
  MuiChip: {
    defaultProps: { variant: 'soft' },
    styleOverrides: {
      root: ({ theme, ownerState }) => ({
        ...(ownerState.variant === 'soft' && softOf(theme, ownerState.color ?? 'default', !!ownerState.clickable)),
      }),
      label: { fontWeight: 500 },
      sizeSmall: { borderRadius: 8 },
      sizeMedium: { borderRadius: 10 },
    },
  },
};
