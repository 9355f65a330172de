// The change of a sale: which whole dollars leave the drawer in bills, how the rest goes
// back (bolivar cash rounded by the branch's policy, or an exact transfer), whether the
// plan may close the sale, and the due date printed on a sale on credit. Pure.
import type { ReactNode } from 'react';
import { composeAmount, maxGivable, sumDenoms, type BillCounts } from '../cash/denominations';
import type { DrawerBill } from '../cash/bill-rows';
import { caracasDateParts } from '../model/caracas-date';
import { exactCents, roundCents } from '../model/money';
import type { ChangePolicy } from './change-policy';

export type { ChangePolicy };

/** How the rest of the change (below a whole dollar, or all of it without bills) goes back. */
export type RestMethod = 'EFECTIVO_BS' | 'PAGO_MOVIL' | 'TRANSFERENCIA' | 'CREDITO_FAVOR';

export const REST_METHODS: readonly { code: RestMethod; label: string }[] = [
  { code: 'EFECTIVO_BS', label: 'Efectivo Bs' },
  { code: 'PAGO_MOVIL', label: 'Pago Móvil' },
  { code: 'TRANSFERENCIA', label: 'Transferencia' },
  { code: 'CREDITO_FAVOR', label: 'Crédito a favor' },
];

/** Dollar bills handed out as change; the 2-dollar bill is taken in but not given here. */
export const CHANGE_DENOMS: readonly number[] = [100, 50, 20, 10, 5, 1];

export interface ChangePlan {
  changeUsd: number;
  usdGiven: number;
  bsRemainderExact: number;
  givenBs: number;
  /** bsRemainderExact - givenBs: above 0 the store keeps it, below 0 the customer gets it. */
  roundingBs: number;
  owedBs: number;
  maxUsdGivable: number;
  restMethod: RestMethod;
  restUsd: number;
}

/** Bolivar cash handed out: the rest in steps of minBs, taken as the policy says. */
function roundToGivable(restBs: number, { policy, minBs }: ChangePolicy): number {
  const stepCents = Math.round(minBs * 100);
  if (!(stepCents > 0)) return roundCents(restBs);
  // Whole cents, so 13.51 / 5 is not at the mercy of a binary fraction.
  const steps = exactCents(restBs) / stepCents;
  const taken = policy === 'customer' ? Math.ceil(steps) : policy === 'nearest' ? Math.floor(steps + 0.5) : Math.floor(steps);
  return roundCents((taken * stepCents) / 100);
}

export function computeChange(
  changeUsd: number,
  rate: number,
  policy: ChangePolicy,
  usdAsked = 0,
  restMethod: RestMethod = 'EFECTIVO_BS',
  owedBsExact?: number | null,
): ChangePlan {
  if (!(changeUsd > 0) || !(rate > 0)) {
    return {
      changeUsd: Math.max(0, changeUsd || 0), usdGiven: 0, bsRemainderExact: 0, givenBs: 0, roundingBs: 0, owedBs: 0,
      maxUsdGivable: 0, restMethod, restUsd: 0,
    };
  }
  const owedBs = owedBsExact != null && owedBsExact > 0 ? roundCents(owedBsExact) : roundCents(changeUsd * rate);
  const maxUsdGivable = Math.floor(changeUsd + 1e-9);
  const usdGiven = Math.max(0, Math.min(Math.floor(usdAsked || 0), maxUsdGivable));
  const restUsd = roundCents(changeUsd - usdGiven);
  const bsRemainderExact = roundCents(Math.max(0, owedBs - roundCents(usdGiven * rate)));
  const givenBs = restMethod === 'EFECTIVO_BS' ? roundToGivable(bsRemainderExact, policy) : bsRemainderExact;
  return {
    changeUsd, usdGiven, bsRemainderExact, givenBs, roundingBs: roundCents(bsRemainderExact - givenBs), owedBs,
    maxUsdGivable, restMethod, restUsd,
  };
}

/** The largest whole-dollar change the drawer's bills reach, taking the largest bills first. */
export function largestReachableChange(maxUsdGivable: number, usdStock: BillCounts): number {
  return maxGivable(maxUsdGivable, usdStock, CHANGE_DENOMS);
}

/** The bills of that largest change, per denomination. */
export function largestChangeBills(maxUsdGivable: number, usdStock: BillCounts): Record<number, number> {
  return composeAmount(largestReachableChange(maxUsdGivable, usdStock), usdStock, CHANGE_DENOMS) ?? {};
}

export const usdOfBills = (bills: BillCounts): number => sumDenoms(CHANGE_DENOMS, bills);

/**
 * The change handed out by mobile payment through the payment provider, as its form
 * reports it; the form itself (`formulario`) is drawn by whoever owns it.
 */
export interface ChangeByMobilePayment {
  mode: 'proveedor' | 'manual';
  /** What stops the form from sending, or null. */
  problema: string | null;
  formulario?: ReactNode;
}

/** What the sales screen hands to the payment panel for the change. */
export interface ChangeComposer {
  plan: ChangePlan;
  usdGiven: number;
  usdBills: Readonly<Record<number, number>>;
  usdStock: BillCounts;
  enGaveta?: readonly DrawerBill[];
  elegidos?: readonly string[];
  onSetElegidos?: (ids: string[]) => void;
  restMethod: RestMethod;
  restReference: string;
  /** Cash the drawer should hold; null when not known. */
  availableUsd: number | null;
  availableBs: number | null;
  hasCustomer: boolean;
  vueltoProveedor?: ChangeByMobilePayment | null;
  /** Active method codes; empty offers every rest method. */
  metodosActivos: readonly string[];
  setUsdBills: (bills: Record<number, number>) => void;
  setRestMethod: (method: RestMethod) => void;
  setRestReference: (reference: string) => void;
}

export type ChangeReadiness = Pick<ChangeComposer, 'usdGiven' | 'restMethod' | 'restReference' | 'availableUsd' | 'hasCustomer' | 'vueltoProveedor'>
  & { plan: Pick<ChangePlan, 'restUsd'> };

export function changePlanReady(c: ChangeReadiness): boolean {
  if (c.availableUsd !== null && c.usdGiven - c.availableUsd > 0.01) return false;
  if (!(c.plan.restUsd > 0.005)) return true;
  if (c.restMethod === 'PAGO_MOVIL' && c.vueltoProveedor?.mode === 'proveedor') {
    if (c.vueltoProveedor.problema) return false;
  } else if ((c.restMethod === 'PAGO_MOVIL' || c.restMethod === 'TRANSFERENCIA') && c.restReference.trim() === '') {
    return false;
  }
  return !(c.restMethod === 'CREDITO_FAVOR' && !c.hasCustomer);
}

/** Today's date in Caracas plus the days, DD/MM/YYYY, whatever zone the machine is in. */
export function creditDueDate(days: number, now: Date = new Date()): string {
  const { year, month, day } = caracasDateParts(now);
  const due = new Date(Date.UTC(Number(year), Number(month) - 1, Number(day) + Math.trunc(days || 0)));
  const dd = String(due.getUTCDate()).padStart(2, '0');
  const mm = String(due.getUTCMonth() + 1).padStart(2, '0');
  return `${dd}/${mm}/${String(due.getUTCFullYear()).padStart(4, '0')}`;
}
