// What the checkout key's return branch asks the cashier through: the reason of the return,
// the result, and the store-credit voucher. Joins the screen's return mode to the branch.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Dormant } from '../sales/dormant';
import type { Cart } from '../sales/use-cart';
import type { ReturnMode } from '../sales/use-return-mode';
import { useStoreCreditVoucher } from '../sales/store-credit-actions';
import { ReturnDoneDialog, type ReturnDoneResult } from './return-done-dialog';
import { ReturnReasonDialog } from './return-reason-dialog';
import type { ReturnCheckoutOptions } from './use-return-checkout';
import { isThermalInvoiceNumber } from '../receipts/numbers';

type Reason = { reason: string; restock: boolean };

export function useReturnCheckoutDialogs(o: {
  returnMode: ReturnMode; cart: Cart; rate: number | null; branchId: string | null; branchName: string | null; online: boolean;
}): { options: ReturnCheckoutOptions | undefined; dialogs: ReactNode } {
  const [reason, setReason] = useState<Reason | null>(null);
  const [asking, setAsking] = useState<((answer: Reason | null) => void) | null>(null);
  const [done, setDone] = useState<ReturnDoneResult | null>(null);
  const reasonRef = useRef<Reason | null>(null);
  reasonRef.current = reason;
  const credit = useStoreCreditVoucher({ branchId: o.branchId, branchName: o.branchName, online: o.online });
  const ctx = o.returnMode.context;
  // A reason belongs to one return: another sale on screen (or none) asks again.
  const ticketId = ctx?.ticketId ?? null;
  useEffect(() => setReason(null), [ticketId]);

  const options: ReturnCheckoutOptions | undefined = ctx ? {
    context: ctx,
    rate: o.rate,
    refundMethod: o.returnMode.refundMethod ?? 'EFECTIVO_BS',
    storeCreditCustomerId: o.cart.customer?.id ?? null,
    reason: reasonRef.current?.reason ?? null,
    restock: reasonRef.current?.restock ?? null,
    voidedChargeIds: o.returnMode.voidedIds,
    chosenBillIds: o.returnMode.chosenBills,
    askReason: () => new Promise<Reason | null>((resolve) => setAsking(() => resolve)),
    forgetReason: () => setReason(null),
    leaveReturnMode: () => {
      setReason(null);
      o.returnMode.clearReturn();
    },
    showDone: (d) => setDone({
      returnNumber: d.ticketNumber, units: d.units, restock: d.restock, offline: d.offline,
      note: { number: d.noteNumber, voucher: !!d.affectedInvoiceNumber && isThermalInvoiceNumber(d.affectedInvoiceNumber) },
      affected: { number: d.affectedInvoiceNumber, voucher: !!d.affectedInvoiceNumber && isThermalInvoiceNumber(d.affectedInvoiceNumber) },
      goodsBs: d.goodsBs, igtfBs: d.igtfBs, givenBs: d.refundedBs, givenUsd: d.refundedUsd, methods: d.refundLabels,
    }),
    showStoreCredit: (offer) => credit.show({
      vouchers: offer.vouchers.map((v) => ({
        code: v.code, amountUsd: v.amountUsd, rate: o.rate, issuedAt: new Date().toISOString(),
        customerName: ctx.customerName, customerDocument: ctx.customerRif,
      })),
      customerName: ctx.customerName, customerDocument: ctx.customerRif, reference: offer.reference,
    }),
  } : undefined;

  const answer = (value: Reason | null) => {
    if (value) setReason(value);
    asking?.(value);
    setAsking(null);
  };
  const dialogs = (
    <>
      <Dormant open={asking !== null}>
      <ReturnReasonDialog
        open={asking !== null} submitting={false} invoiceNumber={ctx?.affectedInvoiceNumber ?? null} invoiceDate={ctx?.affectedInvoiceDate ?? null}
        provisionalNumber={ctx?.provisionalNumber ?? null} productNames={o.cart.lines.filter((l) => l.quantity > 0).map((l) => l.name)}
        onConfirm={(text, restock) => answer({ reason: text, restock })} onClose={() => answer(null)}
      />
      </Dormant>
      <Dormant open={done !== null}>
      <ReturnDoneDialog open={done !== null} result={done} onClose={() => setDone(null)} />
      </Dormant>
      {credit.dialog}
    </>
  );
  return { options, dialogs };
}
