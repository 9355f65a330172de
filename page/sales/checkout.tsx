// `useCheckout`: the sales screen's F2. It holds what lives across checkouts of one sale
// (the recovered document, the change sent) and the two dialogs the checkout asks through,
// and runs the sale branch one at a time. The steps themselves are in checkout-run.ts.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { fetchContingencia } from '../fiscal/contingency';
import { DocumentChoiceDialog, type DocumentChoice } from '../fiscal/methods/document-choice-dialog';
import type { RecoveredSaleItem } from '../fiscal/methods/emission-recovery';
import { EVENT_REGISTER_RECOVERED_SALE } from '../fiscal/methods/events';
import type { DocumentMethod } from '../fiscal/methods/types';
import type { Cart } from './use-cart';
import type { ChangeByMobileSender, ChangeMemory } from './checkout-change';
import {
  runSaleCheckout, singleFlight, type CheckoutPorts, type CheckoutSale, type FinishedTicket,
} from './checkout-run';
import type { CheckoutNotice } from './checkout-stops';
import { documentPhrase } from './checkout-unconfirmed';
import { ContingencyInvoiceDialog, type ContingencyResult } from './contingency-invoice-dialog';
import { Dormant } from './dormant';
import { useRegisterSale } from './register-sale-hook';
import { sharedIdentityTaker, type IdentityTill } from './sale-identity';
import { sameSaleLines } from '../fiscal/methods/emission-recovery';
import { useReturnCheckout, type ReturnCheckoutOptions } from '../returns/use-return-checkout';

export function showCheckoutNotice(n: CheckoutNotice): void {
  const options = {
    ...(n.durationMs ? { duration: n.durationMs } : {}),
    ...(n.id ? { id: n.id } : {}),
    ...(n.closeButton ? { closeButton: true } : {}),
  };
  toast[n.tone](n.text, options);
}

export interface UseCheckoutOptions extends Omit<CheckoutSale, 'lines' | 'customer' | 'payments' | 'totals' | 'isPayable'> {
  cart: Cart;
  terminalCode: string | null;
  focusSearch: () => void;
  onFinished?: (ticket: FinishedTicket) => void;
  changeByMobile?: ChangeByMobileSender | null;
  settleTerminalCharges?: CheckoutPorts['settleTerminalCharges'];
  drawerBills?: CheckoutPorts['drawerBills'];
  drawerChanged?: () => void;
  /** The screen's own forgetting after a sale (the loaded quote, the reservation). */
  afterSale?: () => void;
  /** Return mode's facts for the checkout key's return branch, read when the key is pressed. */
  returns?: () => ReturnCheckoutOptions | undefined;
}

interface Asking<T> {
  resolve: (answer: T) => void;
}

export function useCheckout(o: UseCheckoutOptions) {
  const latest = useRef(o);
  latest.current = o;
  const posting = useRegisterSale();
  const postingRef = useRef(posting);
  postingRef.current = posting;
  const [processing, setProcessing] = useState(false);
  const [choosing, setChoosing] = useState<{ methods: readonly DocumentMethod[] } & Asking<DocumentChoice> | null>(null);
  const [contingency, setContingency] = useState<{ provisionalNumber: string } & Asking<ContingencyResult | null> | null>(null);
  const changeMemory = useRef<ChangeMemory>({ sent: null, pending: null });
  const recovered = useRef<RecoveredSaleItem | null>(null);

  const takeSaleIdentity = useMemo(() => sharedIdentityTaker(
    () => latest.current.cart.currentSaleIdentity(),
    (): IdentityTill => ({ terminalId: latest.current.till.terminalId, terminalCode: latest.current.terminalCode }),
    (identity) => latest.current.cart.keepSaleIdentity(identity),
  ), []);

  const { runReturn, posting: postingReturn } = useReturnCheckout();

  const run = useCallback(async () => {
    const c = latest.current;
    if (c.cart.returnMode.active) {
      return runReturn({
        lines: c.cart.lines, payments: c.cart.payments, customer: c.cart.customer, rate: c.rate?.value ?? null, till: c.till,
        notify: showCheckoutNotice, drawerBills: c.drawerBills, drawerChanged: c.drawerChanged,
      }, c.returns?.());
    }
    const sale: CheckoutSale = {
      lines: c.cart.lines, customer: c.cart.customer, payments: c.cart.payments, totals: c.cart.totals, isPayable: c.cart.isPayable,
      till: c.till, rate: c.rate, methods: c.methods, change: c.change, online: c.online, quote: c.quote ?? null,
      reservationId: c.reservationId,
    };
    const ports: CheckoutPorts = {
      notify: showCheckoutNotice,
      focusSearch: c.focusSearch,
      takeIdentity: takeSaleIdentity,
      chooseDocument: (methods) => new Promise((resolve) => setChoosing({ methods, resolve })),
      askContingency: (provisionalNumber) => new Promise((resolve) => setContingency({ provisionalNumber, resolve })),
      postingRunning: () => postingRef.current.isPending,
      registerSale: (payload) => postingRef.current.mutateAsync(payload),
      finishSale: () => {
        recovered.current = null;
        changeMemory.current = { sent: null, pending: null };
        latest.current.afterSale?.();
        latest.current.cart.finalizeSale();
      },
      onFinished: c.onFinished,
      changeByMobile: c.changeByMobile ?? null,
      changeMemory: changeMemory.current,
      settleTerminalCharges: c.settleTerminalCharges,
      drawerBills: c.drawerBills,
      drawerChanged: c.drawerChanged,
    };
    await runSaleCheckout(sale, ports, recovered.current);
  }, [takeSaleIdentity, runReturn]);

  const handleCheckout = useMemo(() => singleFlight(run, setProcessing), [run]);

  // The emission recovery hands over a document that printed for the sale on screen.
  useEffect(() => {
    const onRecovered = (event: Event) => {
      const item = (event as CustomEvent<RecoveredSaleItem>).detail;
      const { cart } = latest.current;
      const phrase = documentPhrase(item.fiscalNumber);
      if (cart.lines.length === 0) {
        showCheckoutNotice({ tone: 'error', durationMs: 12_000, text: `${phrase.charAt(0).toUpperCase()}${phrase.slice(1)} se imprimió pero el carrito ya no está. Cargue la venta desde el administrativo con ese número.` });
        return;
      }
      const cartLines = cart.lines.filter((l) => l.quantity > 0).map((l) => ({ name: l.name, quantity: l.quantity, unitPrice: l.unitPrice }));
      if (!sameSaleLines(item.lineas, cartLines)) {
        showCheckoutNotice({ tone: 'error', durationMs: 12_000, text: `El carrito en pantalla no es la venta ${phrase.replace(/^el /, 'del ').replace(/^la /, 'de la ')}: tiene otros productos, cantidades o precios. Cargue la venta desde el administrativo con ese número.` });
        return;
      }
      if (!cart.isPayable) {
        showCheckoutNotice({ tone: 'error', durationMs: 9_000, text: `Complete el pago para registrar la venta de la factura N° ${item.fiscalNumber}.` });
        return;
      }
      recovered.current = item;
      void handleCheckout();
    };
    window.addEventListener(EVENT_REGISTER_RECOVERED_SALE, onRecovered);
    return () => window.removeEventListener(EVENT_REGISTER_RECOVERED_SALE, onRecovered);
  }, [handleCheckout]);

  const dialogs: ReactNode = (
    <>
      <Dormant open={choosing !== null}>
      <DocumentChoiceDialog
        open={choosing !== null}
        methods={choosing?.methods ?? []}
        onChoose={(choice) => {
          choosing?.resolve(choice);
          setChoosing(null);
        }}
      />
      </Dormant>
      <Dormant open={contingency !== null}>
      <ContingencyInvoiceDialog
        open={contingency !== null}
        provisionalNumber={contingency?.provisionalNumber ?? null}
        loadContingencia={fetchContingencia}
        onResult={(result) => {
          contingency?.resolve(result);
          setContingency(null);
        }}
      />
      </Dormant>
    </>
  );

  return { handleCheckout, processing: processing || posting.isPending || postingReturn, takeSaleIdentity, dialogs };
}
