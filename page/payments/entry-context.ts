// What every form of the payment entry dialog reads: the method, the rates, what is
// still owed, the amounts to start with, and the two ways to hand a payment over.
import type { PaymentExtra } from './payment';
import type { EntryPrefill, EntryRemaining } from './entry-amounts';
import type { PaymentEntryDialogProps } from './payment-entry-types';
import type { PaymentMethod } from './payment-method';

export interface EntryContext {
  method: string;
  label: string;
  config: PaymentMethod | null;
  /** Dollar rate, when above 0. */
  rate: number | null;
  /** Euro rate, when above 0. */
  euroRate: number | null;
  remaining: EntryRemaining;
  remainingUSD: number;
  prefill: EntryPrefill;
  returnMode: boolean;
  customerDoc: string | null;
  /** Hands the payment over after the only-cash-may-exceed check; false when refused. */
  submit: (amountUSD: number, details: string, extras?: PaymentExtra, method?: string) => boolean;
  /** Hands the payment over as it is (a card already charged cannot be refused for its amount). */
  submitCharged: (method: string, amountUSD: number, details: string, extras?: PaymentExtra) => boolean;
  /** The error of an amount field that passes what is owed, while typing; null when it does not. */
  overOwedWhileTyping: (amountUSD: number, enteredBs?: number, granoUsd?: number) => string | null;
  bsToEntryUsd: (bs: number) => number;
  props: PaymentEntryDialogProps;
}

/** Submits on Enter, for the fields where Enter adds the payment. */
export const enterAdds = (add: () => void) => (event: { key: string; preventDefault: () => void }) => {
  if (event.key !== 'Enter') return;
  event.preventDefault();
  add();
};
