// The chain's light palette: every colour in five shades plus contrast text, and the
// grey-based text, background, action and divider tokens screens name directly.
import { alpha } from '@mui/material/styles';

export interface ColorShades {
  lighter: string;
  light: string;
  main: string;
  dark: string;
  darker: string;
  contrastText: string;
}

export const grey = {
  50: '#FCFDFD',
  100: '#F9FAFB',
  200: '#F4F6F8',
  300: '#DFE3E8',
  400: '#C4CDD5',
  500: '#919EAB',
  600: '#637381',
  700: '#454F5B',
  800: '#1C252E',
  900: '#141A21',
} as const;

export const common = { black: '#000000', white: '#FFFFFF' } as const;

/** The primary colour presets; only "preset5" (the chain's red) is ever selected. */
export const primaryPresets: Record<string, ColorShades> = {
  default: { lighter: '#C8FAD6', light: '#5BE49B', main: '#00A76F', dark: '#007867', darker: '#004B50', contrastText: '#FFFFFF' },
  preset5: { lighter: '#FFE3D5', light: '#FFC1AC', main: '#FF3030', dark: '#B71833', darker: '#7A0930', contrastText: '#FFFFFF' },
};

export const colors = {
  primary: primaryPresets.preset5 as ColorShades,
  secondary: { lighter: '#EFD6FF', light: '#C684FF', main: '#8E33FF', dark: '#5119B7', darker: '#27097A', contrastText: '#FFFFFF' },
  info: { lighter: '#CAFDF5', light: '#61F3F3', main: '#00B8D9', dark: '#006C9C', darker: '#003768', contrastText: '#FFFFFF' },
  success: { lighter: '#D3FCD2', light: '#77ED8B', main: '#22C55E', dark: '#118D57', darker: '#065E49', contrastText: '#ffffff' },
  warning: { lighter: '#FFF5CC', light: '#FFD666', main: '#FFAB00', dark: '#B76E00', darker: '#7A4100', contrastText: '#1C252E' },
  error: { lighter: '#FFE9D5', light: '#FFAC82', main: '#FF5630', dark: '#B71D18', darker: '#7A0916', contrastText: '#FFFFFF' },
} satisfies Record<string, ColorShades>;

export type PaletteColorName = keyof typeof colors;
export const paletteColorNames = Object.keys(colors) as PaletteColorName[];

/** "#RRGGBB" as "R G B", the channel form CSS variables use for translucent colours. */
export function hexToChannel(hex: string): string {
  const value = hex.replace('#', '');
  const full = value.length === 3 ? [...value].map((c) => c + c).join('') : value;
  const n = Number.parseInt(full, 16);
  if (full.length !== 6 || Number.isNaN(n)) throw new Error(`Color no válido: ${hex}`);
  return `${(n >> 16) & 255} ${(n >> 8) & 255} ${n & 255}`;
}

export function withChannels(shades: ColorShades) {
  return {
    ...shades,
    lighterChannel: hexToChannel(shades.lighter),
    lightChannel: hexToChannel(shades.light),
    mainChannel: hexToChannel(shades.main),
    darkChannel: hexToChannel(shades.dark),
    darkerChannel: hexToChannel(shades.darker),
    contrastTextChannel: hexToChannel(shades.contrastText),
  };
}

export function lightPalette(primary: ColorShades = colors.primary) {
  return {
    mode: 'light' as const,
    primary: withChannels(primary),
    secondary: withChannels(colors.secondary),
    info: withChannels(colors.info),
    success: withChannels(colors.success),
    warning: withChannels(colors.warning),
    error: withChannels(colors.error),
    common: { ...common, blackChannel: hexToChannel(common.black), whiteChannel: hexToChannel(common.white) },
    grey: { ...grey },
    text: {
      primary: grey[800],
      secondary: grey[600],
      disabled: grey[500],
      primaryChannel: hexToChannel(grey[800]),
      secondaryChannel: hexToChannel(grey[600]),
      disabledChannel: hexToChannel(grey[500]),
    },
    background: {
      paper: '#FFFFFF',
      default: grey[200],
      neutral: grey[200],
      paperChannel: hexToChannel('#FFFFFF'),
      defaultChannel: hexToChannel(grey[200]),
      neutralChannel: hexToChannel(grey[200]),
    },
    divider: alpha(grey[500], 0.2),
    action: {
      hover: alpha(grey[500], 0.08),
      selected: alpha(grey[500], 0.16),
      focus: alpha(grey[500], 0.24),
      disabled: alpha(grey[500], 0.8),
      disabledBackground: alpha(grey[500], 0.24),
      active: grey[600],
      hoverOpacity: 0.08,
      disabledOpacity: 0.48,
    },
    /** Borders of outlined components, grey 500 at the listed strengths. */
    shared: {
      inputOutlined: alpha(grey[500], 0.2),
      paperOutlined: alpha(grey[500], 0.16),
      buttonOutlined: alpha(grey[500], 0.32),
      inputUnderline: alpha(grey[500], 0.32),
    },
  };
}

export type AppPalette = ReturnType<typeof lightPalette>;
