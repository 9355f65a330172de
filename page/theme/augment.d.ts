// The theme's extra tokens and component variants, known to TypeScript everywhere.
import type { CSSProperties } from 'react';
import type { CustomShadows } from './shadows';
import type { OpacityTokens } from './opacity';
import type { ThemeMixins } from './mixins';

declare module '@mui/material/styles' {
  interface PaletteColor {
    lighter: string;
    darker: string;
    lighterChannel: string;
    darkerChannel: string;
  }
  interface SimplePaletteColorOptions {
    lighter?: string;
    darker?: string;
    lighterChannel?: string;
    darkerChannel?: string;
  }
  interface TypeBackground {
    neutral: string;
    neutralChannel: string;
  }
  interface Palette {
    shared: { inputOutlined: string; paperOutlined: string; buttonOutlined: string; inputUnderline: string };
  }
  interface PaletteOptions {
    shared?: { inputOutlined: string; paperOutlined: string; buttonOutlined: string; inputUnderline: string };
  }
  interface TypographyVariants {
    fontWeightSemiBold: CSSProperties['fontWeight'];
  }
  interface TypographyVariantsOptions {
    fontWeightSemiBold?: CSSProperties['fontWeight'];
  }
  interface Theme {
    customShadows: CustomShadows;
    opacity: OpacityTokens;
    appMixins: ThemeMixins;
  }
  interface ThemeOptions {
    customShadows?: CustomShadows;
    opacity?: OpacityTokens;
    appMixins?: ThemeMixins;
  }
  interface CssVarsTheme {
    customShadows: CustomShadows;
    opacity: OpacityTokens;
    appMixins: ThemeMixins;
  }
}

declare module '@mui/material/Chip' {
  interface ChipPropsVariantOverrides {
    soft: true;
  }
}

declare module '@mui/material/Button' {
  interface ButtonPropsVariantOverrides {
    soft: true;
  }
  interface ButtonPropsSizeOverrides {
    xLarge: true;
  }
}
