// The bolivars each payment carries on a bolivar document, and what is still owed.
// Foreign payments always derive their bolivars from their dollars (usdToBs); bolivar
// cash absorbs the cents the conversions leave over. No SQL, no screens here.
import { roundCents, usdToBs } from '../model/money';

/** What this arithmetic reads of a payment line; the full payment type carries more. */
export interface MoneyPayment {
  method: string;
  /** Dollars, up to 4 decimals. */
  amountUSD: number;
  isFx: boolean;
  /** Bolivars typed by the cashier. */
  enteredBs?: number | string | null;
  /** Bolivars charged on a card terminal; wins over enteredBs. */
  terminalChargeBs?: number | string | null;
}

const BOLIVAR_CASH = 'EFECTIVO_BS';

const positive = (x: number | null | undefined): x is number => typeof x === 'number' && x > 0;

/** The bolivars a payment fixes for itself (charged, else typed), or null when it fixes none. */
export function fixedBsOf(payment: MoneyPayment): number | null {
  const raw = payment.terminalChargeBs ?? payment.enteredBs ?? 0;
  const bs = Number(raw);
  return bs > 0.005 ? roundCents(bs) : null;
}

/** The document's bolivars moved by the dollars paid over (or under) the total, or by a fixed adjustment. */
export function adjustedTotalBs(
  totalBs: number | null | undefined,
  paidOrTargetUsd: number,
  totalUsd: number,
  rate: number | null | undefined,
  fixedAdjustmentBs?: number | null,
): number | null {
  if (totalBs == null) return null;
  if (fixedAdjustmentBs != null) return roundCents(totalBs + fixedAdjustmentBs);
  if (!positive(rate)) return totalBs;
  return roundCents(totalBs + roundCents((paidOrTargetUsd - totalUsd) * rate));
}

/** Bolivars still owed on the document, never below 0; null without a total or a rate. */
export function remainingBs(
  payments: readonly MoneyPayment[],
  totalBs: number | null | undefined,
  rate: number | null | undefined,
): number | null {
  if (!positive(totalBs) || !positive(rate)) return null;
  let foreign = 0;
  for (const p of payments) if (p.isFx) foreign = roundCents(foreign + usdToBs(p.amountUSD, rate));
  let national = 0;
  for (const p of payments) {
    if (!p.isFx) national = roundCents(national + (fixedBsOf(p) ?? usdToBs(p.amountUSD, rate)));
  }
  return Math.max(0, roundCents(totalBs - foreign - national));
}

/**
 * Index of the national payment that takes the document's leftover cents: the last
 * bolivar cash, else the last one without fixed bolivars, else the last national one;
 * -1 when there is no national payment.
 */
export function bsAbsorberIndex(payments: readonly MoneyPayment[]): number {
  const lastIndex = (test: (p: MoneyPayment) => boolean) => {
    for (let i = payments.length - 1; i >= 0; i--) if (!payments[i]!.isFx && test(payments[i]!)) return i;
    return -1;
  };
  const cash = lastIndex((p) => p.method === BOLIVAR_CASH);
  if (cash >= 0) return cash;
  const unfixed = lastIndex((p) => fixedBsOf(p) === null);
  if (unfixed >= 0) return unfixed;
  return lastIndex(() => true);
}

/**
 * One bolivar amount per payment, in order, so that the national payments add up to
 * the document's national part. A share is never negative: when foreign money
 * passes the document, the absorber gets 0 and the excess is change.
 */
export function allocateBsToPayments(
  payments: readonly MoneyPayment[],
  documentBs: number | null | undefined,
  rate: number | null | undefined,
  roundingBs = 0,
): number[] {
  if (!positive(documentBs) || !positive(rate)) {
    const r = positive(rate) ? rate : 0;
    return payments.map((p) => (p.isFx ? 0 : fixedBsOf(p) ?? roundCents(p.amountUSD * r)));
  }
  let foreignSum = 0;
  for (const p of payments) if (p.isFx) foreignSum = roundCents(foreignSum + usdToBs(p.amountUSD, rate));
  const foreignPart = roundCents(foreignSum - Math.max(0, roundingBs));
  const nationalPart = roundCents(documentBs - foreignPart);

  const absorber = bsAbsorberIndex(payments);
  const shares = payments.map(() => 0);
  let othersSum = 0;
  payments.forEach((p, i) => {
    if (p.isFx || i === absorber) return;
    shares[i] = fixedBsOf(p) ?? usdToBs(p.amountUSD, rate);
    othersSum = roundCents(othersSum + shares[i]!);
  });
  if (absorber >= 0) shares[absorber] = Math.max(0, roundCents(nationalPart - othersSum));
  return shares;
}
