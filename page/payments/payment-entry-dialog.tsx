// The dialog where the cashier records one payment: a form per method, the amounts it
// starts with, and the rule that only cash may pay more than is owed. The forms live in
// entry-*.tsx; the arithmetic in entry-amounts.ts.
import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import { useQuery } from '@tanstack/react-query';
import { toast } from 'sonner';
import { BolivarCashForm, OtherMethodForm, StoreCreditForm } from './entry-amount-forms';
import { bsEntryToUsd, entryPrefill, entryRemaining, exceedsOwed, overOwedText } from './entry-amounts';
import { BankTransferForm } from './entry-bank-form';
import { CardForm } from './entry-card-form';
import { CashBillsForm } from './entry-cash-bills';
import type { EntryContext } from './entry-context';
import { FIXED_METHODS } from './method-chooser';
import { isCashMethod } from './payment-limits';
import type { PaymentEntryDialogProps } from './payment-entry-types';
import { governingRateQuery, positiveRate, useTodayInCaracas } from './rate-queries';

export type { PaymentEntryDialogProps } from './payment-entry-types';

/** The euro rate given by the host, else the euro rate query's. */
function useEuroRate(given: number | null | undefined): number | null {
  const today = useTodayInCaracas();
  const query = useQuery({ ...governingRateQuery('EUR', today), enabled: given === undefined });
  return given === undefined ? positiveRate(query.data) : positiveRate({ rate: given });
}

function EntryForm({ ctx }: { ctx: EntryContext }) {
  switch (ctx.method) {
    case 'EFECTIVO_USD': return <CashBillsForm ctx={ctx} currency="USD" />;
    case 'EFECTIVO_EUR': return <CashBillsForm ctx={ctx} currency="EUR" />;
    case 'EFECTIVO_BS': return <BolivarCashForm ctx={ctx} />;
    case 'PAGO_MOVIL':
    case 'TRANSFERENCIA': return <BankTransferForm ctx={ctx} method={ctx.method} />;
    case 'TDD':
    case 'TDC': return <CardForm ctx={ctx} />;
    case 'CREDITO_FAVOR': return <StoreCreditForm ctx={ctx} />;
    default: return <OtherMethodForm ctx={ctx} />;
  }
}

export function PaymentEntryDialog(props: PaymentEntryDialogProps) {
  const { open = true, onClose, title, method, methodConfig, remainingUSD, remainingBsExact, exchangeRate, customer, onSubmit, returnMode = false } = props;
  const rate = positiveRate({ rate: exchangeRate });
  const euroRate = useEuroRate(props.euroRate);
  const label = methodConfig?.label ?? FIXED_METHODS.find((m) => m.code === method)?.label ?? method;

  const ctx = ((): EntryContext => {
    const remaining = entryRemaining({ remainingUSD, remainingBsExact, rate, euroRate });
    const cash = isCashMethod(method, methodConfig?.kind);
    const over = (amountUSD: number, enteredBs?: number, granoUsd?: number) =>
      exceedsOwed({ amountUSD, enteredBs, granoUsd, remainingBs: remaining.bs, remainingUSD, rate, returnMode });
    return {
      method, label, config: methodConfig ?? null, rate, euroRate, remaining, remainingUSD, returnMode,
      prefill: entryPrefill(remaining, remainingUSD, rate, euroRate, returnMode),
      customerDoc: customer?.doc || null,
      props,
      submit: (amountUSD, details, extras, as = method) => {
        if ((returnMode || !cash) && over(amountUSD, extras?.enteredBs, extras?.granoUsd)) {
          toast.error(overOwedText(remaining.bs, returnMode));
          return false;
        }
        return onSubmit(as, amountUSD, details, extras);
      },
      submitCharged: (as, amountUSD, details, extras) => onSubmit(as, amountUSD, details, extras),
      overOwedWhileTyping: (amountUSD, enteredBs, granoUsd) =>
        (returnMode || !cash) && over(amountUSD, enteredBs, granoUsd) ? overOwedText(remaining.bs, returnMode) : null,
      bsToEntryUsd: (bs) => bsEntryToUsd(bs, rate, remaining),
    };
  })();

  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="sm">
      <DialogTitle>{title ?? label}</DialogTitle>
      <DialogContent sx={{ pb: 3 }}>
        {/* Keyed by the method: a method change starts the form anew with its pre-filled amounts. */}
        <EntryForm key={method} ctx={ctx} />
      </DialogContent>
    </Dialog>
  );
}
