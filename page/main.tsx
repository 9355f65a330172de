// Entry of the page: registers the packed icons once, then mounts the root inside
// the settings, the chain's theme and the router into #root.
import { StrictMode, Suspense, lazy } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter, Route, Routes } from 'react-router';
import { App } from './App';
import { registerOfflineIcons } from './kit/icons/register-icons';
import { RouteProgressDone } from './kit/router/route-progress';
import { runsOnTestHost } from './platform/invoke';
import { defaultSettings } from './theme/default-settings';
import { SettingsProvider } from './theme/settings-provider';
import { AppThemeProvider } from './theme/theme-provider';

// The kit's showcase exists for the end-to-end checks only: on the window's
// bridge "/kit" is just another route of the root.
const KitShowcase = lazy(() => import('./kit/showcase/kit-showcase'));

registerOfflineIcons();

const container = document.getElementById('root');
if (!container) throw new Error('Falta el elemento #root en index.html');

createRoot(container).render(
  <StrictMode>
    <SettingsProvider defaultSettings={defaultSettings}>
      <AppThemeProvider>
        <BrowserRouter>
          <RouteProgressDone />
          <Routes>
            {runsOnTestHost() && (
              <Route
                path="/kit"
                element={
                  <Suspense fallback={null}>
                    <KitShowcase />
                  </Suspense>
                }
              />
            )}
            <Route path="*" element={<App />} />
          </Routes>
        </BrowserRouter>
      </AppThemeProvider>
    </SettingsProvider>
  </StrictMode>,
);
