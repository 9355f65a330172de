// The route table: the root (`AppRoot`, `ErrorPage`) around "/" → "/dashboard", the
// guest-only sign-in page, the guarded counter and the not-found page. Test-host-only
// routes (the kit's showcase, harnesses, a screen that throws) never exist in the window.
import { Suspense, lazy, type ReactNode } from 'react';
import { Navigate, Outlet, useLocation, type RouteObject } from 'react-router';
import { AppRoot } from '../App';
import { runsOnTestHost } from '../platform/test-host';
import { defaultSettings } from '../theme/default-settings';
import { SettingsProvider } from '../theme/settings-provider';
import { AppThemeProvider } from '../theme/theme-provider';
import { CashierLayout } from './cashier-layout';
import { ErrorPage } from './error-page';
import { AuthGuard, GuestGuard } from './guards';
import { LoadingScreen } from './loading-screen';
import { routePaths } from './paths';

const SignInPage = lazy(() => import('./sign-in-page'));
const HomePage = lazy(() => import('../sales/home-page'));
const NotFoundPage = lazy(() => import('./not-found-page'));
const KitShowcase = lazy(() => import('../kit/showcase/kit-showcase'));
const TerminalAndPinHarness = lazy(() => import('./harness/terminal-and-pin-harness'));
const SyncViewsHarness = lazy(() => import('./harness/sync-views-harness'));
const CartHarness = lazy(() => import('./harness/cart-harness'));
const SaleHarness = lazy(() => import('./harness/sale-harness'));
const FiscalReprintHarness = lazy(() => import('./harness/fiscal-reprint-harness'));
const ShiftHarness = lazy(() => import('./harness/shift-harness'));
const EmissionHarness = lazy(() => import('./harness/emission-harness'));
const CardChargeHarness = lazy(() => import('./harness/card-charge-harness'));
const ChargesWithoutSaleHarness = lazy(() => import('./harness/charges-without-sale-harness'));
const CardBatchHarness = lazy(() => import('./harness/card-batch-harness'));
const CardAgentHarness = lazy(() => import('./harness/card-agent-harness'));
const BankFormsHarness = lazy(() => import('./harness/bank-forms-harness'));
const ProviderMenuHarness = lazy(() => import('./harness/provider-menu-harness'));

const loading = (element: ReactNode) => <Suspense fallback={<LoadingScreen />}>{element}</Suspense>;

/** The counter's screens: a fresh boundary per path, so a screen loading never shows the last one's. */
function ScreenOutlet() {
  const { pathname } = useLocation();
  return (
    <Suspense key={pathname} fallback={<LoadingScreen />}>
      <Outlet />
    </Suspense>
  );
}

function ThrowingScreen(): never {
  throw new Error('Falla de prueba al dibujar la pantalla');
}

function testHostRoutes(): { top: RouteObject[]; children: RouteObject[]; counter: RouteObject[] } {
  if (!runsOnTestHost()) return { top: [], children: [], counter: [] };
  return {
    // Inside the cashier layout: the screen's zone fails while the top bar keeps working.
    counter: [{ path: '__prueba/falla', element: <ThrowingScreen /> }],
    top: [
      {
        path: '/kit',
        element: (
          <SettingsProvider defaultSettings={defaultSettings}>
            <AppThemeProvider>
              <Suspense fallback={null}>
                <KitShowcase />
              </Suspense>
            </AppThemeProvider>
          </SettingsProvider>
        ),
      },
      // The terminal context and the PIN dialog on their own, until the screens that use them exist.
      ...['/__prueba/caja', '/__prueba/autorizacion'].map((path) => ({
        path,
        element: (
          <Suspense fallback={null}>
            <TerminalAndPinHarness />
          </Suspense>
        ),
      })),
      // The cash movement and X report dialogs of the till's shift, until the top bar and the sales screen open them.
      {
        path: '/__prueba/turno',
        element: (
          <Suspense fallback={null}>
            <ShiftHarness />
          </Suspense>
        ),
      },
      // "Reimprimir factura" until the top bar that opens it exists.
      {
        path: '/__prueba/reimprimir',
        element: (
          <Suspense fallback={null}>
            <FiscalReprintHarness />
          </Suspense>
        ),
      },
      // One sale's fiscal invoice through the emission journal, for the restart tests.
      { path: '/__prueba/emitir', element: <Suspense fallback={null}><EmissionHarness /></Suspense> },
      // One card charge through the pin pad, and the charges no sale backs.
      { path: '/__prueba/cobro', element: <Suspense fallback={null}><CardChargeHarness /></Suspense> },
      { path: '/__prueba/cobros-sin-respaldo', element: <Suspense fallback={null}><ChargesWithoutSaleHarness /></Suspense> },
      { path: '/__prueba/lote', element: <Suspense fallback={null}><CardBatchHarness /></Suspense> },
      // The card provider's pin-pad actions and a bare charge, until the provider's menu exists.
      { path: '/__prueba/agente', element: <Suspense fallback={null}><CardAgentHarness /></Suspense> },
      // The bank validation and the mobile-payment refund in the payment entry, with a fixed amount owed.
      ...['/__prueba/validacion', '/__prueba/reembolso'].map((path) => ({ path, element: <Suspense fallback={null}><BankFormsHarness /></Suspense> })),
      // The card provider's menu, at the counter or in installation mode.
      { path: '/__prueba/menu-punto', element: <Suspense fallback={null}><ProviderMenuHarness /></Suspense> },
    ],
    children: [
      { path: '__prueba/falla', element: <ThrowingScreen /> },
      // The sync views under the paired tree, until the top bar that opens them exists.
      ...['__prueba/sincronizacion', '__prueba/pendientes'].map((path) => ({ path, element: loading(<SyncViewsHarness />) })),
      // The cart of the paired till under the counter's providers, until the sales screen uses it.
      { path: '__prueba/carrito', element: loading(<CartHarness />) },
      { path: '__prueba/venta', element: loading(<SaleHarness />) },
    ],
  };
}

export function buildRoutes(): RouteObject[] {
  const testHost = testHostRoutes();
  return [
    ...testHost.top,
    {
      element: (
        <AppRoot>
          <Outlet />
        </AppRoot>
      ),
      errorElement: <ErrorPage />,
      children: [
        { path: '/', element: <Navigate to={routePaths.dashboard.root} replace /> },
        { path: routePaths.auth.signIn.slice(1), element: <GuestGuard>{loading(<SignInPage />)}</GuestGuard> },
        {
          path: routePaths.dashboard.root.slice(1),
          element: (
            <AuthGuard>
              <CashierLayout />
            </AuthGuard>
          ),
          children: [{ element: <ScreenOutlet />, children: [{ index: true, element: <HomePage /> }, ...testHost.counter] }],
        },
        ...testHost.children,
        { path: '*', element: loading(<NotFoundPage />) },
      ],
    },
  ];
}
