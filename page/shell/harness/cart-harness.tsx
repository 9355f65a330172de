// Test host only (never in the window's routes): the cart of the paired till under the
// real providers, with the search box, the scanner, product entry, line promotions and
// the parked sales mirrored in pos.db, and the cart as JSON for end-to-end tests.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useEffect, useMemo, useRef, type ComponentType } from 'react';
import { useSearchParams } from 'react-router';
import { currentIgtfRate } from '../../payments/igtf-coverage';
import { chargesIgtf } from '../../sales/counter-flags';
import { positiveRate } from '../../sales/counter-payments';
import { useCounterEntry } from '../../sales/counter-entry';
import { usePaymentMethods, useReposicionRate, useUsdVesRate } from '../../sales/counter-queries';
import { Omnibar, type OmnibarHandle } from '../../sales/omnibar';
import { useCart, type Cart } from '../../sales/use-cart';
import { useAuthContext } from '../../session/auth-context';
import { useTerminalContext } from '../../session/terminal-context';
import { setConnectivityOffline, setConnectivityOnline, useConnectivity } from '../../sync/connectivity';

/** The browser's own word on the connection, as the heartbeat takes it. */
function useBrowserConnectivity() {
  useEffect(() => {
    const offline = () => setConnectivityOffline();
    const online = () => setConnectivityOnline();
    window.addEventListener('offline', offline);
    window.addEventListener('online', online);
    return () => {
      window.removeEventListener('offline', offline);
      window.removeEventListener('online', online);
    };
  }, []);
}

/** What a harness built on this one draws below the cart (the sale harness: the payments and F2). */
export interface CartHarnessPanelProps {
  cart: Cart;
  rate: number | null;
  online: boolean;
  focusSearch: () => void;
}

export interface CartHarnessProps {
  cashSessionId?: string | null;
  Panel?: ComponentType<CartHarnessPanelProps>;
}

export default function CartHarness({ cashSessionId = null, Panel }: CartHarnessProps = {}) {
  const { selection } = useTerminalContext();
  const { user } = useAuthContext();
  // The signed-in cashier, else the one named in the address ("?usuario=").
  const [params] = useSearchParams();
  const cashierId = user?.id ?? params.get('usuario');
  const branchId = selection?.branch.id ?? null;
  const terminalId = selection?.terminal.id ?? null;
  const rate = positiveRate(useUsdVesRate().data);
  const replacement = useReposicionRate().data ?? null;
  const methods = usePaymentMethods().data;
  const paymentMethods = useMemo(() => methods ?? [], [methods]);
  const context = useMemo(() => ({
    branchId, terminalId, cashierName: user?.fullName ?? null,
    percibeIgtf: chargesIgtf(Boolean(selection?.branch.isWithholdingAgent)), tasaReposicion: replacement,
  }), [branchId, terminalId, user?.fullName, selection?.branch.isWithholdingAgent, replacement]);
  const cart = useCart({ rate, paymentMethods, context, igtfRate: currentIgtfRate() });
  const { online } = useConnectivity();
  useBrowserConnectivity();

  const omnibar = useRef<OmnibarHandle>(null);
  const { entry, omnibar: omnibarProps } = useCounterEntry({
    cart, branchId, branchName: selection?.branch.name ?? null, terminalId, cashSessionId, cashierId, rate, online,
    focusSearch: () => omnibar.current?.focus(),
    onSuspend: () => cart.suspend(cart.customer?.doc ?? 'Mostrador'),
    attachCustomer: (doc) => cart.assignCustomerByDoc(doc),
    attachNewCustomer: (doc) => cart.assignCustomerByDoc(doc),
  });

  const shown = {
    lines: cart.lines, customer: cart.customer, payments: cart.payments, suspendedTickets: cart.suspendedTickets, totals: cart.totals,
    ...(Panel ? { cashSessionId } : {}),
  };

  return (
    <Box component="main" sx={{ p: 3, maxWidth: 960 }}>
      <Stack direction="row" spacing={1} alignItems="center" sx={{ mb: 2 }}>
        <Typography variant="h5" component="h1">Carrito</Typography>
        <Chip size="small" color={online ? 'success' : 'warning'} label={online ? 'En línea' : 'Sin conexión'} />
        {cart.suspendedReady && <Chip size="small" label={`Parqueadas: ${cart.suspendedTickets.length}`} />}
      </Stack>
      <Omnibar ref={omnibar} {...omnibarProps} />
      {entry.dialogs}
      {Panel && <Panel cart={cart} rate={rate} online={online} focusSearch={() => omnibar.current?.focus()} />}
      <Typography component="pre" data-testid="carrito" sx={{ mt: 2, fontSize: 12, whiteSpace: 'pre-wrap' }}>
        {JSON.stringify(shown, null, 1)}
      </Typography>
    </Box>
  );
}
