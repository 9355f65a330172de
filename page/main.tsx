// Entry of the page: starts the splash clock, registers the packed icons once, then
// mounts the router of the route table into #root under strict mode.
import './shell/splash-clock';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, RouterProvider } from 'react-router';
import { registerOfflineIcons } from './kit/icons/register-icons';
import { keepTestHostToken } from './platform/test-host';
import { buildRoutes } from './shell/routes';

registerOfflineIcons();
keepTestHostToken();

const container = document.getElementById('root');
if (!container) throw new Error('Falta el elemento #root en index.html');

const router = createBrowserRouter(buildRoutes());

createRoot(container).render(
  <StrictMode>
    <RouterProvider router={router} />
  </StrictMode>,
);
