// Builds the MUI theme: base options (palette, shadows, tokens, component defaults,
// typography) with the interface settings applied on top.
import { createTheme, type Theme, type ThemeOptions } from '@mui/material/styles';
import { buttonsAndChips } from './components/buttons-chips';
import { globalStyles } from './components/global-styles';
import { inputs } from './components/inputs';
import { surfaces } from './components/surfaces';
import { defaultSettings, type AppSettings } from './default-settings';
import { themeMixins } from './mixins';
import { opacityTokens } from './opacity';
import { colors, lightPalette, primaryPresets } from './palette';
import { customShadows, elevationShadows } from './shadows';
import { breakpointValues, typographyScale } from './typography';

export function baseThemeOptions(settings: AppSettings = defaultSettings): ThemeOptions {
  return {
    cssVariables: { cssVarPrefix: '', colorSchemeSelector: 'data-color-scheme' },
    colorSchemes: { light: { palette: lightPalette(primaryPresets[settings.primaryColor] ?? colors.primary) } },
    shadows: elevationShadows(),
    customShadows: customShadows(),
    opacity: opacityTokens,
    appMixins: themeMixins,
    shape: { borderRadius: 8 },
    breakpoints: { values: breakpointValues },
    direction: settings.direction,
    typography: typographyScale(settings.fontFamily),
    components: { ...globalStyles, ...buttonsAndChips, ...inputs, ...surfaces },
  };
}

/** Applies contrast, font and root size to the base options. */
function applySettingsToTheme(options: ThemeOptions, settings: AppSettings): ThemeOptions {
  const light = (options.colorSchemes as { light: { palette: ReturnType<typeof lightPalette> } }).light;
  const palette =
    settings.contrast === 'high'
      ? { ...light.palette, background: { ...light.palette.background, default: '#FFFFFF', defaultChannel: '255 255 255' } }
      : light.palette;
  const shadows = customShadows();
  return {
    ...options,
    colorSchemes: { light: { palette } },
    customShadows: settings.contrast === 'high' ? { ...shadows, card: shadows.z1 } : shadows,
    typography: { ...typographyScale(settings.fontFamily), htmlFontSize: settings.fontSize },
  };
}

export function createAppTheme(settings: AppSettings = defaultSettings, overrides: ThemeOptions = {}): Theme {
  return createTheme(applySettingsToTheme(baseThemeOptions(settings), settings), overrides);
}
