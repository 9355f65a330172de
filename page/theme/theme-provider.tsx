// Provides the chain's theme, the CSS baseline, the fonts and the page-wide input
// rules (dialog Enter, number fields). Only the light scheme is ever selected.
import '@fontsource/barlow/400.css';
import '@fontsource/barlow/500.css';
import '@fontsource/barlow/600.css';
import '@fontsource/barlow/700.css';
import '@fontsource/barlow/800.css';
import '@fontsource/inter/300.css';
import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
import '@fontsource/inter/800.css';
import CssBaseline from '@mui/material/CssBaseline';
import { ThemeProvider, type ThemeOptions } from '@mui/material/styles';
import { useEffect, useMemo, type ReactNode } from 'react';
import { createAppTheme } from './create-theme';
import { THEME_MODE_STORAGE_KEY } from './default-settings';
import { installDialogEnterRule } from './dialog-enter';
import { installNumberInputRules } from './number-inputs';
import { useSettingsContext } from './settings-context';

export function AppThemeProvider({ children, themeOverrides }: { children: ReactNode; themeOverrides?: ThemeOptions }) {
  const { state } = useSettingsContext();
  const theme = useMemo(() => createAppTheme(state, themeOverrides), [state, themeOverrides]);

  useEffect(() => {
    document.dir = state.direction;
  }, [state.direction]);

  useEffect(() => {
    const removeEnter = installDialogEnterRule(document);
    const removeNumbers = installNumberInputRules(document);
    return () => {
      removeEnter();
      removeNumbers();
    };
  }, []);

  return (
    <ThemeProvider theme={theme} defaultMode="light" modeStorageKey={THEME_MODE_STORAGE_KEY} disableTransitionOnChange>
      <CssBaseline />
      {children}
    </ThemeProvider>
  );
}
