// Test host only (never in the window's routes): the cart of the paired till under the
// real providers, with the search box, the scanner, product entry, line promotions and
// the parked sales mirrored in pos.db, and the cart as JSON for end-to-end tests.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useEffect, useMemo, useRef, useState, type ComponentType } from 'react';
import { useSearchParams } from 'react-router';
import { useBarcodeScanner } from '../../kit/scanner/use-barcode-scanner';
import { currentIgtfRate } from '../../payments/igtf-coverage';
import { chargesIgtf } from '../../sales/counter-flags';
import { positiveRate } from '../../sales/counter-payments';
import { useCatalogBrowse, usePaymentMethods, usePotenciados, useReposicionRate, useUsdVesRate } from '../../sales/counter-queries';
import { reportLostSale } from '../../sales/lost-sales';
import { Omnibar, type OmnibarHandle } from '../../sales/omnibar';
import { useCart, type Cart } from '../../sales/use-cart';
import { useLinePromotions } from '../../sales/use-line-promotions';
import { useProductEntry } from '../../sales/use-product-entry';
import { useAuthContext } from '../../session/auth-context';
import { useTerminalContext } from '../../session/terminal-context';
import { setConnectivityOffline, setConnectivityOnline, useConnectivity } from '../../sync/connectivity';

/** The screen's search text drives the catalogue search a moment after typing stops. */
function useDebounced(text: string, ms: number): string {
  const [value, setValue] = useState(text);
  useEffect(() => {
    const timer = setTimeout(() => setValue(text), ms);
    return () => clearTimeout(timer);
  }, [text, ms]);
  return value;
}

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

  const [text, setText] = useState('');
  const search = useDebounced(text, 250);
  const browse = useCatalogBrowse(search.trim().length >= 2 ? search.trim() : '', branchId);
  const omnibar = useRef<OmnibarHandle>(null);
  const potenciados = usePotenciados(branchId);

  useLinePromotions(cart.lines, branchId, cart.returnMode.active, (u) =>
    cart.setLinePromo(u.productId, u.fraction, u.promotionId, u.promotionIds, u.promoName, u.freeUnits));

  const entry = useProductEntry({
    cart, branchId, branchName: selection?.branch.name ?? null, terminalId, cashSessionId, cashierId,
    rate, searchResults: browse.products, focusSearch: () => omnibar.current?.focus(),
  });
  useBarcodeScanner({ onScan: (code) => void entry.handleScannedCode(code), enabled: !cart.returnMode.active && !entry.scannerBlocked });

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
      <Omnibar
        ref={omnibar}
        disabled={cart.returnMode.active}
        label={cart.returnMode.active ? 'Bloqueado (En proceso de devolución)' : 'Omnibar (F4) — Venta Activa'}
        placeholder={cart.returnMode.active ? 'Modo devolución' : 'Producto, cédula o #ticket…'}
        multiplier={cart.multiplier}
        setMultiplier={cart.setMultiplier}
        clearMultiplier={cart.clearMultiplier}
        suspendedTickets={cart.suspendedTickets}
        catalog={browse.products}
        customers={cart.customerDb}
        exchangeRate={rate}
        branchId={branchId}
        searching={browse.isSearching}
        offline={!online}
        potenciados={potenciados.data}
        onTextChange={setText}
        onSuspendShortcut={() => cart.suspend(cart.customer?.doc ?? 'Mostrador')}
        onPickProduct={(id) => void entry.handlePickProduct(id)}
        onPickCustomer={(doc) => cart.assignCustomerByDoc(doc)}
        onPickNewCustomer={(doc) => cart.assignCustomerByDoc(doc)}
        onPickTicket={(id) => cart.recover(id)}
        onSellAnyway={entry.sellAnyway}
        onRecordLostSale={(p, quantity) => reportLostSale({
          branchId, productId: p.id, productName: p.name, requestedQuantity: quantity, availableQuantity: 0, unitPriceUsd: p.price,
          terminalId, cashSessionId: null, userId: cashierId, customerId: cart.customer?.id ?? null,
        })}
      />
      {entry.dialogs}
      {Panel && <Panel cart={cart} rate={rate} online={online} focusSearch={() => omnibar.current?.focus()} />}
      <Typography component="pre" data-testid="carrito" sx={{ mt: 2, fontSize: 12, whiteSpace: 'pre-wrap' }}>
        {JSON.stringify(shown, null, 1)}
      </Typography>
    </Box>
  );
}
