// The arithmetic of the payment entry dialog: what is still owed in each currency, the
// amounts its fields start with, the dollars of a typed amount, and the rule that only
// cash may exceed what is owed. Pure, so each rule is tested without the dialog.
import { formatBs } from '../model/formats';
import { bsToUsd, exactCents, roundUsd4, usdToBs } from '../model/money';

export interface EntryRemainingInput {
  remainingUSD: number;
  remainingBsExact?: number | null;
  /** Dollar rate. */
  rate: number | null | undefined;
  euroRate?: number | null;
}

export interface EntryRemaining {
  /** Bolivars still owed; null without exact bolivars nor a rate. */
  bs: number | null;
  /** Euros still owed; null without both rates. */
  eur: number | null;
  /** Dollars still owed, to 4 decimals. */
  usd4: number;
}

const positive = (n: number | null | undefined): n is number => typeof n === 'number' && n > 0;

export function entryRemaining({ remainingUSD, remainingBsExact, rate, euroRate }: EntryRemainingInput): EntryRemaining {
  const usdLeft = Math.max(0, remainingUSD);
  const bs = remainingBsExact != null ? remainingBsExact : positive(rate) ? usdLeft * rate : null;
  const eur = positive(rate) && positive(euroRate) ? (usdLeft * rate) / euroRate : null;
  const usd4 = positive(remainingBsExact) && positive(rate) ? roundUsd4(remainingBsExact / rate) : remainingUSD;
  return { bs, eur, usd4 };
}

/**
 * Dollars of a bolivar entry: the remaining dollars when the bolivars typed are exactly
 * what is owed (so the sale closes to the cent), else bolivars / rate to 4 decimals.
 */
export function bsEntryToUsd(bs: number, rate: number | null | undefined, remaining: Pick<EntryRemaining, 'bs' | 'usd4'>): number {
  if (!positive(rate)) return 0;
  if (remaining.bs != null && exactCents(bs) === exactCents(remaining.bs)) return remaining.usd4;
  return roundUsd4(bs / rate);
}

/** Dollars of a euro amount: euros x euro rate / dollar rate, to 4 decimals. */
export function eurToUsd(eur: number, euroRate: number, rate: number): number {
  return roundUsd4((eur * euroRate) / rate);
}

/** The dollar value of one euro cent, for a payment that may pass by less than that. */
export const euroGrainUsd = (euroRate: number, rate: number): number => roundUsd4((0.01 * euroRate) / rate);

/** The smallest euro amount in whole cents whose dollars, in bolivars, reach the bolivars owed. */
export function euroToCover(remainingBs: number, euroRate: number, rate: number): number {
  const target = exactCents(remainingBs);
  if (!(target > 0 && euroRate > 0 && rate > 0)) return 0;
  let cents = Math.max(0, Math.floor((remainingBs / euroRate) * 100) - 2);
  while (exactCents(usdToBs(eurToUsd(cents / 100, euroRate, rate), rate)) < target) cents += 1;
  return cents / 100;
}

export interface EntryPrefill {
  usd: string;
  bs: string;
  eur: string;
}

const shown = (n: number | null | undefined) => (typeof n === 'number' && n > 0 ? n.toFixed(2) : '');

/** What the amount fields hold each time the method changes. */
export function entryPrefill(remaining: EntryRemaining, remainingUSD: number, rate: number | null | undefined, euroRate: number | null | undefined, returnMode: boolean): EntryPrefill {
  const bs = remaining.bs;
  const usd = !returnMode && positive(bs) && positive(rate) ? bsToUsd(bs, rate) : remainingUSD;
  const eur = positive(bs) && positive(euroRate) && positive(rate) ? euroToCover(bs, euroRate, rate) : 0;
  return { usd: shown(usd), bs: shown(bs), eur: shown(eur) };
}

export interface OverOwedInput {
  amountUSD: number;
  enteredBs?: number;
  granoUsd?: number;
  remainingBs: number | null;
  remainingUSD: number;
  rate: number | null | undefined;
  returnMode: boolean;
}

/** True when a payment of a method that gives no change passes what is owed. */
export function exceedsOwed({ amountUSD, enteredBs, granoUsd, remainingBs, remainingUSD, rate, returnMode }: OverOwedInput): boolean {
  if (enteredBs != null && remainingBs != null) return exactCents(enteredBs) > exactCents(remainingBs);
  if (returnMode || remainingBs == null || !positive(rate)) return amountUSD > Math.max(0, remainingUSD) + 0.005;
  const owed = exactCents(remainingBs);
  const grain = granoUsd ?? 0.01;
  // A foreign payment may overshoot by less than one cent of its currency: one grain less must fall short.
  return exactCents(usdToBs(amountUSD, rate)) > owed && exactCents(usdToBs(amountUSD - grain, rate)) >= owed;
}

/** The refusal of a payment over what is owed (also the error of an amount field while typing). */
export function overOwedText(remainingBs: number | null, returnMode: boolean): string {
  if (remainingBs == null) return 'Con este medio no se cobra más de lo que falta.';
  return returnMode
    ? `Falta reembolsar ${formatBs(remainingBs)}: con este medio no se reembolsa más que eso.`
    : `Falta cobrar ${formatBs(remainingBs)}: con este medio no se cobra más que eso.`;
}

/** A bank reference as typed: digits only, at most 12. */
export const referenceDigits = (typed: string): string => typed.replace(/\D/g, '').slice(0, 12);

/** The refusal of a mobile-payment or transfer reference that is not 8 to 12 digits; null when fine. */
export function referenceProblem(reference: string, method: 'PAGO_MOVIL' | 'TRANSFERENCIA'): string | null {
  if (/^\d{8,12}$/.test(reference)) return null;
  const t = method === 'PAGO_MOVIL' ? 'el pago móvil' : 'la transferencia';
  return `La referencia de ${t} son al menos los últimos 8 dígitos (hasta 12), sin letras.`;
}

/** A typed amount as a number; NaN when it is not one. */
export function typedAmount(text: string): number {
  const trimmed = text.trim();
  return trimmed === '' ? NaN : Number(trimmed);
}
