// The sales screen's change choices kept across renders: bills chosen, drawer bills
// picked, how the rest goes and its reference. They reset when the change falls to a
// cent or less, so a later overpayment starts from a clean plan.
import { useEffect, useMemo, useState } from 'react';
import type { BillCounts } from '../cash/denominations';
import type { DrawerBill } from '../cash/bill-rows';
import { computeChange, usdOfBills, type ChangeByMobilePayment, type ChangeComposer, type ChangePolicy, type RestMethod } from './change-plan';

export interface ChangeComposerInput {
  changeUsd: number;
  rate: number | null;
  policy: ChangePolicy;
  /** The change owed in bolivars as the cart's account has it, when known. */
  owedBsExact?: number | null;
  usdStock: BillCounts;
  enGaveta?: readonly DrawerBill[];
  availableUsd: number | null;
  availableBs: number | null;
  hasCustomer: boolean;
  metodosActivos: readonly string[];
  vueltoProveedor?: ChangeByMobilePayment | null;
}

export function useChangeComposer(input: ChangeComposerInput): ChangeComposer & { elegidos: string[]; reset: () => void } {
  const [usdBills, setUsdBills] = useState<Record<number, number>>({});
  const [elegidos, setElegidos] = useState<string[]>([]);
  const [restMethod, setRestMethod] = useState<RestMethod>('EFECTIVO_BS');
  const [restReference, setRestReference] = useState('');
  const noChange = !(input.changeUsd > 0.01);

  const reset = () => {
    setUsdBills({});
    setElegidos([]);
    setRestMethod('EFECTIVO_BS');
    setRestReference('');
  };
  useEffect(() => { if (noChange) reset(); }, [noChange]);

  const usdAsked = usdOfBills(usdBills);
  const plan = useMemo(
    () => computeChange(input.changeUsd, input.rate ?? 0, input.policy, usdAsked, restMethod, input.owedBsExact),
    [input.changeUsd, input.rate, input.policy, usdAsked, restMethod, input.owedBsExact],
  );
  // Bills chosen for a larger change than is now owed would leave the drawer in the
  // journal while the plan gives fewer dollars: the choice starts over.
  const billsPassChange = usdAsked > plan.maxUsdGivable;
  useEffect(() => {
    if (!billsPassChange) return;
    setUsdBills({});
    setElegidos([]);
  }, [billsPassChange]);
  return {
    plan, usdGiven: plan.usdGiven, usdBills, usdStock: input.usdStock, enGaveta: input.enGaveta, elegidos, onSetElegidos: setElegidos,
    restMethod, restReference, availableUsd: input.availableUsd, availableBs: input.availableBs, hasCustomer: input.hasCustomer,
    vueltoProveedor: input.vueltoProveedor ?? null, metodosActivos: input.metodosActivos,
    setUsdBills, setRestMethod, setRestReference, reset,
  };
}
