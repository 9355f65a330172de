// The counter's sales screen: the search box and the customer on the dark header, the cart
// with its totals, the payment panel on the right and the key legend at the bottom. It wires
// the cart to product entry, the payments and the checkout, owns the window keys and the
// cart cursor, the supervised clearing and the finished ticket.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { cashSessionKeys } from '../cash/shift-keys';
import { useCurrentCashSessionQuery } from '../cash/shift-queries';
import { billetesEnGaveta, getBillStock } from '../local-db/drawer';
import { DEFAULT_CHANGE_POLICY } from '../payments/change-policy';
import { settleChargedPayments } from '../payments/card-charge';
import { useCardCharging } from '../payments/card-charging';
import { useChargeVoid } from '../payments/charge-void-dialog';
import { currentIgtfRate, formatIgtfRate } from '../payments/igtf-coverage';
import { useBankFormSlots } from '../payments/bank-form-slots';
import { useChangeByMobile } from '../payments/change-by-mobile-payment-sender';
import { PaymentPanel } from '../payments/payment-panel';
import { useProviderMenu } from '../payments/provider-menu/use-provider-menu';
import type { SubmitPayment } from '../payments/payment-entry-types';
import { useChangeComposer } from '../payments/use-change-composer';
import { setSaleInProgress } from '../session/auth';
import { useAuthContext } from '../session/auth-context';
import { useTerminalContext } from '../session/terminal-context';
import { AuthorizationDialog } from '../shell/authorization-dialog';
import { useConnectivity } from '../sync/connectivity';
import { BOTTOM_BAR_PX, BottomBar } from './bottom-bar';
import { CartTable } from './cart-table';
import { Dormant } from './dormant';
import { useCheckout } from './checkout';
import type { FinishedTicket } from './checkout-run';
import { chargesIgtf } from './counter-flags';
import { positiveRate } from './counter-payments';
import { checkoutChangeOf, namesToScan, useCounterEntry } from './counter-entry';
import { useChangeConfig, usePaymentMethods, useReposicionRate, useUbicacionesDeLaCaja, useUsdVesRate } from './counter-queries';
import { CartLotsDialog } from './lots-dialog';
import { Omnibar, type OmnibarHandle } from './omnibar';
import { cartKeyStep, inDialog, inOtherTextField } from './sales-keys';
import { CLEARED, CLEAR_REASON, clearSaleStep, removePaymentStep } from './sales-screen-rules';
import { TicketDialog } from './ticket-dialog';
import { TotalsPanel } from './totals-panel';
import { useCart } from './use-cart';
import { useCounterCustomer } from './use-counter-customer';
import { useManualDiscount } from './use-manual-discount';
import { useParking } from './use-parking';
import { useQuoteAtCounter } from './use-quote-at-counter';
import { useCatalogAtCounter } from './use-catalog-at-counter';
import { useReservationSale } from './use-reservation-sale';
import { ReturnBanner } from './return-banner';
import { drawerLessRefundBills } from './return-start';
import { useReturnMode } from './use-return-mode';
import { useReturnCheckoutDialogs } from '../returns/return-checkout-dialogs';
import type { ReturnCheckoutOptions } from '../returns/use-return-checkout';

export interface SalesScreenProps {
  /** In place of the customer chip (the clinical profile's alerts and "VER PERFIL" come with its own module). */
  customerSlot?: ReactNode;
  /** The line of parked sales and tray sales of other tills; its own module fills the slot. */
  parkedLine?: ReactNode;
  /** Shift+F8: the parked sales list. */
  onParkedList?: () => void;
}

/** The drawer's dollar bills, read when there is change to give and after every sale. */
function useDrawerBills(cashSessionId: string | null, needed: boolean, salesDone: number) {
  const read = useQuery({
    queryKey: ['mostrador', 'billetes', cashSessionId, salesDone],
    queryFn: async () => {
      const stock: Record<number, number> = {};
      for (const row of await getBillStock(cashSessionId!)) if (row.currency === 'USD') stock[row.denomination] = row.count;
      return { usdStock: stock, enGaveta: await billetesEnGaveta(cashSessionId!) };
    },
    enabled: cashSessionId !== null && needed,
    placeholderData: (previous) => previous,
  });
  return read.data ?? { usdStock: {}, enGaveta: [] };
}

export default function SalesScreen({ customerSlot, parkedLine, onParkedList }: SalesScreenProps = {}) {
  const queryClient = useQueryClient();
  const { selection } = useTerminalContext();
  const { user } = useAuthContext();
  const providerMenu = useProviderMenu({ cajeroId: user?.id ?? null });
  const { online } = useConnectivity();
  const branchId = selection?.branch.id ?? null;
  const terminalId = selection?.terminal.id ?? null;
  const terminalCode = selection?.terminal.code ?? null;
  const cashierId = user?.id ?? null;
  const shift = useCurrentCashSessionQuery(terminalId);
  const cashSessionId = shift.data?.id ?? null;

  const rateRecord = useUsdVesRate().data ?? null;
  const rate = positiveRate(rateRecord);
  const replacement = useReposicionRate().data ?? null;
  const methodsRead = usePaymentMethods().data;
  const methods = useMemo(() => methodsRead ?? [], [methodsRead]);
  const policy = useChangeConfig().data ?? DEFAULT_CHANGE_POLICY;
  const percibeIgtf = chargesIgtf(Boolean(selection?.branch.isWithholdingAgent));
  const igtfRate = currentIgtfRate();
  const context = useMemo(() => ({
    branchId, terminalId, cashierName: user?.fullName || user?.username || null, percibeIgtf, tasaReposicion: replacement,
  }), [branchId, terminalId, user?.fullName, user?.username, percibeIgtf, replacement]);
  // While a return is on screen the sold ticket's rate governs it.
  const [returnRate, setReturnRate] = useState<number | null>(null);
  const cart = useCart({ rate: returnRate ?? rate, paymentMethods: methods, context, igtfRate });
  const returning = cart.returnMode.active;
  const priceRate = cart.totals.tasaDePrecios ?? rate;

  const omnibar = useRef<OmnibarHandle>(null);
  const searchArea = useRef<HTMLDivElement>(null);
  const focusSearch = useCallback(() => omnibar.current?.focus(), []);
  const ubicaciones = useUbicacionesDeLaCaja(cart.lines.map((l) => l.productId), branchId).data;
  // The profile's "Cargar récipe" opens the prescription dialog of the product entry, made below.
  const captureRef = useRef<ReturnType<typeof useCounterEntry>['openPrescriptionCapture'] | null>(null);
  const counterCustomer = useCounterCustomer({
    cart, branchId, focusSearch,
    onLoadPrescription: (customer, onSaved) => captureRef.current?.(customer, onSaved),
  });
  const customers = counterCustomer.attach;
  // The parking hook needs the checkout and the change by mobile payment, made below.
  const suspend = () => parking.park();
  const { entry, omnibar: omnibarProps, potenciados, search, openPrescriptionCapture } = useCounterEntry({
    cart, branchId, branchName: selection?.branch.name ?? null, terminalId, cashSessionId, cashierId, rate, online, focusSearch,
    onSuspend: suspend,
    onPickTicket: (id) => parking.recoverById(id),
    attachCustomer: (doc) => void customers.attachByDocument(doc),
    attachNewCustomer: (doc) => void customers.attachNewDocument(doc),
    searchDisabled: counterCustomer.searchDisabled,
  });
  captureRef.current = openPrescriptionCapture;
  const reservation = useReservationSale({ cart, branchId, pick: entry.handlePickProduct });
  const catalog = useCatalogAtCounter({
    search, branchId, rate: priceRate, customer: cart.customer, returning, potenciados,
    pick: (id) => void entry.handlePickProduct(id), cacheProducts: cart.cacheProducts,
  });
  const discount = useManualDiscount({ cart, cashierId, focusSearch });
  const quotes = useQuoteAtCounter({ cart, branchId, pick: entry.handlePickProduct });

  const [salesDone, setSalesDone] = useState(0);
  const needBills = cart.totals.changeUSD > 0.01 || returning;
  const drawerRead = useDrawerBills(cashSessionId, needBills, salesDone);
  const drawer = useMemo(
    () => (returning ? drawerLessRefundBills(drawerRead.usdStock, drawerRead.enGaveta, cart.payments) : drawerRead),
    [returning, drawerRead, cart.payments],
  );
  const composer = useChangeComposer({
    changeUsd: cart.totals.changeUSD, rate, policy, owedBsExact: cart.totals.changeBs, usdStock: drawer.usdStock, enGaveta: drawer.enGaveta,
    availableUsd: null, availableBs: null, hasCustomer: cart.customer !== null, metodosActivos: methods.map((m) => m.code),
  });
  const change = checkoutChangeOf(composer);
  const vuelto = useChangeByMobile({
    active: !returning && composer.restMethod === 'PAGO_MOVIL' && composer.plan.restUsd > 0.005, amountBs: composer.plan.bsRemainderExact,
    customerDoc: cart.customer?.doc ?? null, cajeroId: cashierId,
  });
  const bankForms = useBankFormSlots(cashierId);

  const [ticket, setTicket] = useState<FinishedTicket | null>(null);
  const returnCheckout = useRef<ReturnCheckoutOptions | undefined>(undefined);
  const checkout = useCheckout({
    cart, terminalCode, focusSearch,
    till: { terminalId, terminalCode, cashSessionId, branchId, cashierUserId: cashierId },
    rate: rate ? { value: rate, effectiveDate: rateRecord?.effectiveDate ?? null, provisional: rateRecord?.provisional ?? false } : null,
    methods, change, online, settleTerminalCharges: settleChargedPayments, changeByMobile: vuelto.sender,
    quote: quotes.saleQuote,
    drawerBills: () => (cashSessionId ? billetesEnGaveta(cashSessionId) : Promise.resolve([])),
    drawerChanged: () => {
      void queryClient.invalidateQueries({ queryKey: cashSessionKeys.all });
      // The bills offered at the next refund or change are the drawer's as it is now.
      void queryClient.invalidateQueries({ queryKey: ['mostrador', 'billetes'] });
    },
    reservationId: reservation.reservationId,
    afterSale: () => { quotes.forget(); reservation.forget(); },
    onFinished: (finished) => {
      setTicket(finished);
      setSalesDone((n) => n + 1);
    },
    returns: () => returnCheckout.current,
  });
  const { handleCheckout, processing } = checkout;
  const parking = useParking({
    cart, changeSent: vuelto.sent, processing, focusSearch,
    till: { terminalId, branchId, cajeroId: cashierId, cashierName: context.cashierName },
    quotes: {
      current: () => ({ quotedPricing: quotes.current(), reservationId: reservation.current() }),
      forget: () => { quotes.forget(); reservation.forget(); },
      restore: (q, id) => { quotes.restore(q); reservation.restore(id); },
    },
  });
  const openParkedList = onParkedList ?? parking.openList;
  const returnMode = useReturnMode({
    cart, terminalId, branchId, todayRate: rate, cashSessionId, focusSearch, setSaleRate: setReturnRate, checkout: () => void handleCheckout(),
    openingCash: shift.data ? { bs: shift.data.openingAmountBs ?? 0, usd: shift.data.openingAmountUsd ?? 0 } : null,
  });
  const returnDialogs = useReturnCheckoutDialogs({ returnMode, cart, rate: returnRate ?? rate, branchId, branchName: selection?.branch.name ?? null, online });
  returnCheckout.current = returnDialogs.options;

  // The session knows a sale is in progress, so nothing signs the cashier out under it.
  const inProgress = cart.lines.length > 0 || cart.payments.length > 0 || processing || returning || ticket !== null;
  useEffect(() => setSaleInProgress(inProgress), [inProgress]);
  useEffect(() => () => setSaleInProgress(false), []);

  // The cart cursor, kept by product so a line added on top does not move the selection.
  const [cursor, setCursor] = useState(-1);
  const cursorProductId = cursor >= 0 ? cart.lines[Math.min(cursor, cart.lines.length - 1)]?.productId ?? null : null;

  const [clearing, setClearing] = useState(false);
  const [lotsOpen, setLotsOpen] = useState(false);
  const clearSale = () => {
    const step = clearSaleStep({
      returnMode: returning, changeSent: vuelto.sent, processing, lineCount: cart.lines.length, hasCustomer: cart.customer !== null, payments: cart.payments,
    });
    if (step.kind === 'refuse') toast.error(step.text);
    else if (step.kind === 'ask') setClearing(true);
  };

  // Card charges carry the sale's provisional number, taken once for the charge and F2 alike.
  const cards = useCardCharging({ invoiceNumber: async () => (await checkout.takeSaleIdentity())?.provisionalNumber ?? null });
  const chargeVoid = useChargeVoid({
    methods, onVoidCharge: cards.onVoidCharge, onVoided: (payment) => cart.removePayment(payment.id), onClosed: focusSearch,
    describe: (payment) => `${payment.methodLabel}${payment.details ? ` · ${payment.details}` : ''}`,
  });
  const removePayment = (id: number) => {
    const payment = cart.payments.find((p) => p.id === id);
    if (!payment) return;
    const step = removePaymentStep(payment, vuelto.sent);
    if (step.kind === 'refuse') toast.error(step.text);
    else if (step.kind === 'void') chargeVoid.ask(payment);
    else cart.removePayment(id);
  };
  const addPayment: SubmitPayment = (method, amountUSD, details, extra) => {
    if (returning) returnMode.warnCashRefund(method, amountUSD, extra);
    const accepted = cart.addPayment(method, amountUSD, details, extra);
    const foreign = methods.find((m) => m.code === method)?.isFx ?? false;
    if (accepted && foreign && !returning && percibeIgtf) toast.info(`IGTF (${formatIgtfRate(igtfRate)}) aplicado al pago en divisas.`);
    return accepted;
  };
  // The payment panel's handlers stay the same functions (each calls the latest), so the
  // panel's parts that a scan does not change are not drawn again.
  const panelLatest = useRef({ addPayment, removePayment, suspend, clearSale, handleCheckout });
  panelLatest.current = { addPayment, removePayment, suspend, clearSale, handleCheckout };
  const panelHandlers = useMemo(() => ({
    onAddPayment: ((...a) => panelLatest.current.addPayment(...a)) as SubmitPayment,
    onRemovePayment: (id: number) => panelLatest.current.removePayment(id),
    onSuspend: () => panelLatest.current.suspend(),
    onCheckout: () => void panelLatest.current.handleCheckout(),
    onClearSale: () => panelLatest.current.clearSale(),
  }), []);
  const showLots = !returning && cart.lines.length > 0;
  const lotsButton = useMemo(
    () => (showLots ? <Button size="small" variant="outlined" onClick={() => setLotsOpen(true)}>Lotes a entregar</Button> : undefined),
    [showLots],
  );
  // The window keys: F2, F4, F8 and the cart keys.
  const keys = useRef({ cart, cursor, returning, processing, handleCheckout, entry, suspend, openParkedList, focusSearch });
  keys.current = { cart, cursor, returning, processing, handleCheckout, entry, suspend, openParkedList, focusSearch };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const k = keys.current;
      if (event.key === 'F2') {
        event.preventDefault();
        void k.handleCheckout();
        return;
      }
      if (event.key === 'F4') {
        event.preventDefault();
        if (!k.returning) k.focusSearch();
        return;
      }
      if (event.key === 'F8') {
        // The search box runs its own F8 (and marks it done).
        if (event.defaultPrevented) return;
        event.preventDefault();
        if (k.returning) return;
        if (event.shiftKey) k.openParkedList();
        else k.suspend();
        return;
      }
      if (k.returning || k.processing || event.ctrlKey || event.altKey || event.metaKey) return;
      const box = searchArea.current?.querySelector('input') ?? null;
      if (inDialog(event.target) || inOtherTextField(event.target, box)) return;
      const inSearchBox = box !== null && event.target === box;
      const step = cartKeyStep({
        key: event.key, lineCount: k.cart.lines.length, cursor: k.cursor, inSearchBox, searchEmpty: (box?.value ?? '') === '',
      });
      if (!step) return;
      event.preventDefault();
      setCursor(step.cursor);
      if (step.leaveSearch && inSearchBox) box.blur();
      if (step.focusSearch) k.focusSearch();
      const line = step.action ? k.cart.lines[step.action.index] : undefined;
      if (!step.action || !line) return;
      if (step.action.kind === 'increment') k.entry.increment(line.productId);
      else if (step.action.kind === 'decrement') k.entry.decrement(line.productId);
      else k.entry.requestRemoval(line.productId);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const lineCount = cart.lines.length;
  useEffect(() => {
    if (lineCount === 0) setCursor(-1);
  }, [lineCount]);

  return (
    <Box
      data-testid="pantalla-de-venta"
      sx={{
        display: 'grid', height: '100%', minHeight: 0, pb: `${BOTTOM_BAR_PX}px`,
        gridTemplateColumns: { xs: 'minmax(0, 1fr) 360px', lg: 'minmax(0, 1fr) 400px', xl: 'minmax(0, 1fr) 450px' },
      }}
    >
      <Box sx={{ display: 'flex', flexDirection: 'column', minWidth: 0, minHeight: 0 }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 2, p: 1.5, bgcolor: returning ? '#7f1d1d' : 'grey.800' }}>
          <Box ref={searchArea} sx={{ flex: 1, minWidth: 0, bgcolor: 'background.paper', borderRadius: 1 }}>
            <Omnibar ref={omnibar} {...omnibarProps} onReserve={catalog.onReserve} onPickInvoice={returnMode.request} />
          </Box>
          {customerSlot ?? counterCustomer.chip}
        </Box>
        {counterCustomer.form}
        {parkedLine ?? parking.headerLine}
        {returning && returnMode.context && (
          <ReturnBanner
            invoiceId={returnMode.context.ticketNumber} tasaDeLaFactura={returnMode.context.originalExchangeRate} tasaDeHoy={rate}
            onCancel={returnMode.abandon}
          />
        )}
        {returnMode.cartNotice}
        {catalog.strip}
        <Box sx={{ flex: 1, minHeight: 0, display: 'flex' }}>
        <Box sx={{ flex: 1, minHeight: 0, overflow: 'auto' }}>
          <CartTable
            lines={cart.lines} returnMode={returning} exchangeRate={priceRate} cursorProductId={cursorProductId}
            ubicaciones={ubicaciones} potenciados={potenciados} disabled={processing} hayCliente={cart.customer !== null}
            onIncrement={entry.increment} onDecrement={entry.decrement} onOverrideQuantity={entry.forceQuantity}
            onSetQuantity={entry.typeQuantity} onRemove={entry.requestRemoval}
            onRequestDiscount={(line) => void discount.open(line)} onSetDailyDose={cart.setDailyDose}
          />
        </Box>
        {catalog.panel}
        </Box>
        <TotalsPanel
          totals={cart.totals} payments={cart.payments} returnMode={returning} exchangeRate={returnRate ?? rate}
          accion={lotsButton}
        />
      </Box>
      <Box sx={{ borderLeft: 1, borderColor: 'divider', overflow: 'auto', minHeight: 0, p: 1.5 }}>
        <PaymentPanel
          totals={cart.totals} customer={cart.customer} payments={cart.payments} isPayable={cart.isPayable} hasLines={cart.lines.length > 0}
          returnMode={returning} usdStock={drawer.usdStock} enGaveta={drawer.enGaveta} exchangeRate={returnRate ?? rate} methods={methods}
          {...panelHandlers} processing={processing}
          changeComposer={{ ...composer, vueltoProveedor: vuelto.vueltoProveedor }} unscannedNames={namesToScan(cart)}
          {...(returning ? {} : { onChargeCard: cards.onChargeCard })}
          {...returnMode.panelProps}
          terminalAsksAccount={cards.terminalAsksAccount} terminalBrand={cards.terminalBrand} entryDialog={{ pinpads: cards.pinpads, ...bankForms }}
        />
      </Box>
      <BottomBar terminalDriver={providerMenu.driver} onProviderMenu={providerMenu.open} />
      {counterCustomer.drawer}
      {providerMenu.dialog}
      {entry.dialogs}
      {discount.dialogs}
      {checkout.dialogs}
      {chargeVoid.dialog}
      {cards.dialog}
      {vuelto.dialog}
      {parking.dialogs}
      {catalog.dialogs}
      {returnMode.dialogs}
      {returnDialogs.dialogs}
      <Dormant open={clearing}>
      <AuthorizationDialog
        open={clearing} reason={CLEAR_REASON} requiredPermission="pos.line.remove"
        onCancel={() => {
          setClearing(false);
          focusSearch();
        }}
        onSuccess={() => {
          setClearing(false);
          cart.clearSale();
          quotes.forget();
          reservation.forget();
          composer.reset();
          toast.success(CLEARED);
          focusSearch();
        }}
      />
      </Dormant>
      <Dormant open={lotsOpen}>
      <CartLotsDialog
        open={lotsOpen} lines={cart.lines.map((l) => ({ productId: l.productId, name: l.name, quantity: l.quantity }))} branchId={branchId}
        onClose={() => {
          setLotsOpen(false);
          focusSearch();
        }}
      />
      </Dormant>
      <Dormant open={ticket !== null}>
      <TicketDialog
        open={ticket !== null} ticket={ticket} exchangeRate={rate}
        till={{ branchId, terminalId, cashierId }} igtf={{ charges: percibeIgtf, rate: igtfRate }}
        onClose={() => {
          setTicket(null);
          focusSearch();
        }}
      />
      </Dormant>
    </Box>
  );
}
