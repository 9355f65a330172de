// Test host only (never in the window's routes): the cart harness with the payment panel, the
// change in bills and F2 running the checkout, over the till's upload loop, its current shift
// and the signed-in cashier. The customer named in the address ("?cliente=") joins a cart that
// has none.
import { useEffect, useMemo } from 'react';
import { useSearchParams } from 'react-router';
import { billetesEnGaveta } from '../../local-db/drawer';
import { useCurrentCashSessionQuery } from '../../cash/shift-queries';
import { PaymentPanel } from '../../payments/payment-panel';
import { useChangeComposer } from '../../payments/use-change-composer';
import { useCheckout } from '../../sales/checkout';
import { checkoutChangeOf, namesToScan } from '../../sales/counter-entry';
import { useChangeConfig, usePaymentMethods, useUsdVesRate } from '../../sales/counter-queries';
import { findCustomerByDocument } from '../../sales/customers-at-counter';
import { useAuthContext } from '../../session/auth-context';
import { useTerminalContext } from '../../session/terminal-context';
import { useBackgroundSync } from '../../sync/upload-loop';
import CartHarness, { type CartHarnessPanelProps } from './cart-harness';
import { DEFAULT_CHANGE_POLICY } from '../../payments/change-policy';

function SalePanel({ cart, rate, online, focusSearch }: CartHarnessPanelProps) {
  const { selection } = useTerminalContext();
  const { user } = useAuthContext();
  const terminalId = selection?.terminal.id ?? null;
  const shift = useCurrentCashSessionQuery(terminalId);
  const cashSessionId = shift.data?.id ?? null;
  const rateRecord = useUsdVesRate().data ?? null;
  const methods = usePaymentMethods().data;
  const paymentMethods = useMemo(() => methods ?? [], [methods]);
  const policy = useChangeConfig().data ?? DEFAULT_CHANGE_POLICY;

  const [params] = useSearchParams();
  const wanted = params.get('cliente');
  const hasCustomer = cart.customer !== null;
  useEffect(() => {
    if (!wanted || hasCustomer) return;
    let live = true;
    void findCustomerByDocument(wanted).then((found) => {
      if (live && found && !cart.customer) cart.attachCustomer(found);
    });
    return () => {
      live = false;
    };
  }, [wanted, hasCustomer, cart]);

  const composer = useChangeComposer({
    changeUsd: cart.totals.changeUSD, rate, policy, owedBsExact: cart.totals.changeBs, usdStock: {}, availableUsd: null, availableBs: null,
    hasCustomer, metodosActivos: paymentMethods.map((m) => m.code),
  });
  const change = checkoutChangeOf(composer);

  const checkout = useCheckout({
    cart, terminalCode: selection?.terminal.code ?? null, focusSearch,
    till: { terminalId, terminalCode: selection?.terminal.code ?? null, cashSessionId, branchId: selection?.branch.id ?? null, cashierUserId: user?.id ?? null },
    rate: rate ? { value: rate, effectiveDate: rateRecord?.effectiveDate ?? null, provisional: rateRecord?.provisional ?? false } : null,
    methods: paymentMethods, change, online,
    drawerBills: () => (cashSessionId ? billetesEnGaveta(cashSessionId) : Promise.resolve([])),
  });
  const { handleCheckout } = checkout;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'F2') return;
      event.preventDefault();
      void handleCheckout();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [handleCheckout]);

  return (
    <>
      <PaymentPanel
        totals={cart.totals} customer={cart.customer} payments={cart.payments} isPayable={cart.isPayable} hasLines={cart.lines.length > 0}
        exchangeRate={rate} methods={paymentMethods} onAddPayment={cart.addPayment} onRemovePayment={cart.removePayment}
        onCheckout={() => void handleCheckout()} processing={checkout.processing} onClearSale={cart.clearSale}
        changeComposer={composer} unscannedNames={namesToScan(cart)}
      />
      {checkout.dialogs}
      <span data-testid="turno" hidden>{cashSessionId ?? ''}</span>
    </>
  );
}

function SaleHarnessWithShift() {
  const { selection } = useTerminalContext();
  useBackgroundSync(selection?.branch.id);
  const shift = useCurrentCashSessionQuery(selection?.terminal.id ?? null);
  return <CartHarness cashSessionId={shift.data?.id ?? null} Panel={SalePanel} />;
}

export default SaleHarnessWithShift;
