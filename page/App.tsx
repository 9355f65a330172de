// The root of every routed screen: the start-up hooks, then by pairing state nothing
// (loading), the pairing road (unpaired) or the provider tree of the counter (paired).
import { LocalizationProvider } from '@mui/x-date-pickers/LocalizationProvider';
import { AdapterDayjs } from '@mui/x-date-pickers/AdapterDayjs';
import { esES } from '@mui/x-date-pickers/locales';
import { QueryClientProvider } from '@tanstack/react-query';
import 'dayjs/locale/es';
import { LazyMotion, domAnimation } from 'framer-motion';
import { useState, type ReactNode } from 'react';
import { Outlet } from 'react-router';
import { AuthProvider } from './session/auth-context';
import { TerminalProvider, useTerminalContext } from './session/terminal-context';
import { DeviceSetupScreen } from './shell/device-setup-screen';
import { usePairingState } from './shell/pairing-state';
import { PairingScreen } from './shell/pairing-screen';
import { queryClient } from './shell/query-client';
import { RouteProgressBar } from './shell/route-progress-bar';
import { useLocalDbProbe, useScrollToTop } from './shell/start-up-hooks';
import { ToastArea } from './shell/toast-area';
import { useAutoUpdate } from './shell/use-auto-update';
import { useFullscreenToggle } from './shell/use-fullscreen-toggle';
import { useCajerosAlDia } from './sync/cashier-refresh';
import { useBackgroundSync } from './sync/upload-loop';
import { defaultSettings } from './theme/default-settings';
import { SettingsProvider } from './theme/settings-provider';
import { AppThemeProvider } from './theme/theme-provider';

const datePickerTexts = esES.components.MuiLocalizationProvider.defaultProps.localeText;

function UnpairedRoad() {
  const [paired, setPaired] = useState(false);
  return paired ? (
    <DeviceSetupScreen onDone={() => window.location.reload()} />
  ) : (
    <PairingScreen onPaired={() => setPaired(true)} />
  );
}

/** The upload loop, bound to the selected branch (inside the terminal provider). */
function BackgroundSync() {
  const { selection } = useTerminalContext();
  useBackgroundSync(selection?.branch.id);
  return null;
}

export function AppRoot({ children }: { children?: ReactNode }) {
  useScrollToTop();
  useAutoUpdate();
  useFullscreenToggle();
  useLocalDbProbe();
  const state = usePairingState();
  useCajerosAlDia(state === 'paired');

  if (state === 'loading') return null;

  if (state === 'unpaired') {
    return (
      <QueryClientProvider client={queryClient}>
        <SettingsProvider defaultSettings={defaultSettings}>
          <AppThemeProvider>
            <ToastArea />
            <UnpairedRoad />
          </AppThemeProvider>
        </SettingsProvider>
      </QueryClientProvider>
    );
  }

  return (
    <QueryClientProvider client={queryClient}>
      <AuthProvider>
        <TerminalProvider>
          <SettingsProvider defaultSettings={defaultSettings}>
            <AppThemeProvider>
              <LocalizationProvider dateAdapter={AdapterDayjs} adapterLocale="es" localeText={datePickerTexts}>
                <LazyMotion strict features={domAnimation}>
                  <RouteProgressBar />
                  <ToastArea />
                  <BackgroundSync />
                  {children ?? <Outlet />}
                </LazyMotion>
              </LocalizationProvider>
            </AppThemeProvider>
          </SettingsProvider>
        </TerminalProvider>
      </AuthProvider>
    </QueryClientProvider>
  );
}
