// The return branch of the sales screen's checkout key as a hook: it keeps what lives across
// presses of one return (the note already printed, the sales returned on this screen) and
// hands the runner the screen's ports. The screen's return mode gives the options.
import { useCallback, useRef } from 'react';
import type { DrawerBill } from '../cash/bill-rows';
import { openEmissionRecovery } from '../fiscal/methods/events';
import type { Payment } from '../payments/payment';
import type { CartLine } from '../sales/cart-state';
import type { CheckoutNotice } from '../sales/checkout-stops';
import type { ReturnContext } from '../sales/return-context';
import { useRegisterReturn } from './register-return-hook';
import {
  emptyReturnMemory, runReturnCheckout, type ReturnCheckoutInput, type ReturnDone, type ReturnMemory, type StoreCreditOffer,
} from './return-checkout';

/** What the screen's return mode gives the checkout key. */
export interface ReturnCheckoutOptions {
  context: ReturnContext | null;
  /** The rate governing the return on screen: the sale's, else today's. */
  rate?: number | null;
  refundMethod: string;
  storeCreditCustomerId: string | null;
  reason: string | null;
  restock: boolean | null;
  voidedChargeIds?: readonly string[];
  /** The drawer bills the cashier identified as handed out. */
  chosenBillIds?: readonly string[];
  askReason: (lent: { reason: string | null; restock: boolean | null }) => Promise<{ reason: string; restock: boolean } | null>;
  leaveReturnMode: () => void;
  forgetReason?: () => void;
  showDone: (done: ReturnDone) => void;
  showStoreCredit?: (offer: StoreCreditOffer) => void;
}

export interface ReturnScreenFacts {
  lines: readonly CartLine[];
  payments: readonly Payment[];
  customer: { doc: string; name: string } | null;
  rate: number | null;
  till: ReturnCheckoutInput['till'];
  notify: (notice: CheckoutNotice) => void;
  drawerBills?: () => Promise<readonly DrawerBill[]>;
  drawerChanged?: () => void;
}

export function useReturnCheckout() {
  const posting = useRegisterReturn();
  const postingRef = useRef(posting);
  postingRef.current = posting;
  const memory = useRef<ReturnMemory>(emptyReturnMemory());
  const returnedOnScreen = useRef(new WeakSet<ReturnContext>());

  const runReturn = useCallback(async (screen: ReturnScreenFacts, options: ReturnCheckoutOptions | undefined) => {
    if (!options) return screen.notify({ tone: 'error', text: 'Falta contexto de devolución (ticket, terminal o caja).' });
    await runReturnCheckout({
      context: options.context, lines: screen.lines, payments: screen.payments, customer: screen.customer,
      refundMethod: options.refundMethod, rate: options.rate ?? screen.rate, till: screen.till, storeCreditCustomerId: options.storeCreditCustomerId,
      reason: options.reason, restock: options.restock, voidedChargeIds: options.voidedChargeIds,
      chosenBillIds: options.chosenBillIds,
    }, {
      notify: screen.notify,
      askReason: options.askReason,
      registerReturn: (payload) => postingRef.current.mutateAsync(payload),
      openRecovery: openEmissionRecovery,
      leaveReturnMode: options.leaveReturnMode,
      forgetReason: options.forgetReason,
      showDone: options.showDone,
      showStoreCredit: options.showStoreCredit,
      drawerBills: screen.drawerBills,
      drawerChanged: screen.drawerChanged,
      memory: memory.current,
      returnedOnScreen: returnedOnScreen.current,
    });
  }, []);

  return { runReturn, posting: posting.isPending };
}
