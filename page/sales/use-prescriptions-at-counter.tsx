// Prescriptions on the sales screen: the choice for a product under an ordinary
// prescription, the prescription dialog for a product that must be dispensed against one,
// the pick that puts the line in the cart (with the pharmacist's PIN for a controlled
// drug), capture mode for the customer's profile, and the change-of-customer warning.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { AuthorizationDialog } from '../shell/authorization-dialog';
import type { CartProduct } from './cart-product';
import { Dormant } from './dormant';
import { PrescriptionDialog } from './prescription-dialog';
import {
  addedWithPrescriptionText, CUSTOMER_CHANGED_TEXT, customerChangeDroppedPrescriptions, dispensedText, dispenseReason, doctorText,
  notAddedText, type CartSnapshot,
} from './prescription-rules';
import type { PrescriptionPick } from './prescriptions';
import { RxChoiceDialog } from './rx-choice-dialog';
import type { Cart } from './use-cart';
import type { PickOptions, ReservedPick } from './use-product-entry';

export interface PrescriptionsAtCounterOptions {
  cart: Cart;
  focusSearch?: () => void;
  /** Picks the product again, as the choice dialog's answers do. */
  pickAgain: (productId: string, product: CartProduct, options: PickOptions) => void;
}

type Open =
  | { capture: false; product: CartProduct; quantity: number; reserved: ReservedPick; customerId: string | null; customerName: string | null }
  | { capture: true; customerId: string; customerName: string | null; onSaved?: () => void };

export function usePrescriptionsAtCounter({ cart, focusSearch, pickAgain }: PrescriptionsAtCounterOptions) {
  // A reservation's units and id ride along (`reserved`), so the line still counts them.
  const [choice, setChoice] = useState<{ product: CartProduct; quantity: number; reserved: ReservedPick } | null>(null);
  const [open, setOpen] = useState<Open | null>(null);
  const [pinFor, setPinFor] = useState<{ product: CartProduct; quantity: number; reserved: ReservedPick; pick: PrescriptionPick } | null>(null);
  const latest = useRef({ cart, focusSearch, pickAgain });
  latest.current = { cart, focusSearch, pickAgain };

  const onPrescriptionChoice = useCallback((product: CartProduct, quantity: number, reserved: ReservedPick = {}) =>
    setChoice({ product, quantity, reserved }), []);
  const onPrescription = useCallback((product: CartProduct, quantity: number, reserved: ReservedPick = {}) => {
    const customer = latest.current.cart.customer;
    setOpen({ capture: false, product, quantity, reserved, customerId: customer?.id ?? null, customerName: customer?.name ?? null });
  }, []);
  /** The customer's profile registers a paper prescription with several medicines. */
  const openCapture = useCallback((customer: { id: string; name?: string | null }, onSaved?: () => void) =>
    setOpen({ capture: true, customerId: customer.id, customerName: customer.name ?? null, ...(onSaved ? { onSaved } : {}) }), []);

  const add = (product: CartProduct, quantity: number, reserved: ReservedPick, pick: PrescriptionPick, authorizedBy: string | null) => {
    const { cart: now, focusSearch: focus } = latest.current;
    const result = now.tryAddProduct(product, pick.item.id, pick.remaining, quantity, authorizedBy, reserved);
    const doctor = doctorText(pick.prescription).toUpperCase();
    if (!result.ok) toast.error(notAddedText(product.name));
    else if (authorizedBy) toast.success(dispensedText(result.added, product.name, doctor));
    else toast.success(addedWithPrescriptionText(result.added, product.name, doctor));
    focus?.();
  };

  const onPick = (pick: PrescriptionPick) => {
    const current = open;
    setOpen(null);
    if (!current || current.capture) return;
    const { product, quantity, reserved } = current;
    if (!product.isControlled) add(product, quantity, reserved, pick, null);
    else if (pick.autorizadoPor) add(product, quantity, reserved, pick, pick.autorizadoPor);
    else setPinFor({ product, quantity, reserved, pick });
  };

  const close = () => {
    setOpen(null);
    latest.current.focusSearch?.();
  };

  // The change of customer: compared with the cart as it was at the last render.
  const snapshot: CartSnapshot = { customer: cart.customer, lines: cart.lines, suspendedTickets: cart.suspendedTickets };
  const before = useRef(snapshot);
  useEffect(() => {
    if (customerChangeDroppedPrescriptions(before.current, snapshot)) toast.warning(CUSTOMER_CHANGED_TEXT);
    before.current = snapshot;
  });

  const dialogs: ReactNode = (
    <>
      <Dormant open={choice !== null}>
      <RxChoiceDialog
        product={choice?.product ?? null}
        onCancel={() => {
          setChoice(null);
          latest.current.focusSearch?.();
        }}
        onWithoutRecipe={() => {
          const c = choice;
          setChoice(null);
          if (c) latest.current.pickAgain(c.product.id, c.product, { ...c.reserved, quantity: c.quantity, confirmedRecipe: true });
        }}
        onWithRecipe={() => {
          const c = choice;
          setChoice(null);
          if (c) latest.current.pickAgain(c.product.id, c.product, { ...c.reserved, quantity: c.quantity, withRecipe: true });
        }}
      />
      </Dormant>
      <Dormant open={open !== null}>
      <PrescriptionDialog
        open={open !== null}
        productId={open && !open.capture ? open.product.id : null}
        productName={open && !open.capture ? open.product.name : ''}
        isControlled={open && !open.capture ? open.product.isControlled : false}
        customerId={open?.customerId ?? null}
        customerName={open?.customerName ?? null}
        requestedQty={open && !open.capture ? open.quantity : 1}
        captureMode={open?.capture === true}
        onCancel={close}
        onPick={onPick}
        onSaved={() => {
          const saved = open?.capture ? open.onSaved : undefined;
          close();
          saved?.();
        }}
      />
      </Dormant>
      <Dormant open={pinFor !== null}>
      <AuthorizationDialog
        open={pinFor !== null}
        reason={pinFor ? dispenseReason(pinFor.product.name) : ''}
        requiredPermission="controlados.dispense"
        onCancel={() => {
          setPinFor(null);
          latest.current.focusSearch?.();
        }}
        onSuccess={(authorizedBy) => {
          const p = pinFor;
          setPinFor(null);
          if (p) add(p.product, p.quantity, p.reserved, p.pick, authorizedBy);
        }}
      />
      </Dormant>
    </>
  );

  /** The scanner waits while one of these is open. */
  const blocking = choice !== null || open !== null || pinFor !== null;
  return { onPrescriptionChoice, onPrescription, openCapture, dialogs, blocking };
}
