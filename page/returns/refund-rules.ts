// What a return may give back and how: the refund methods a sale allows, the check of
// the refund against the amount and the credit note, and the IGTF share a return gives
// back. Pure rules: no React, no storage, no back end.
import { exactCents, multiplyToCents, roundCents, usdToBs } from '../model/money';
import { DEFAULT_IGTF_RATE } from '../payments/igtf-coverage';

/** The refunds counted as foreign currency. */
export const USD_REFUND_METHODS: readonly string[] = ['EFECTIVO_USD', 'ZELLE'];
/** The national refund methods, offered after the foreign ones. */
export const NATIONAL_REFUND_METHODS: readonly string[] = ['EFECTIVO_BS', 'PAGO_MOVIL', 'CREDITO_FAVOR'];

/** One refund as the return's payload carries it (positive amounts). */
export interface RefundLine {
  paymentMethod: string;
  /** Dollars, up to 4 decimals. */
  amountUsd: number;
  /** Bolivars, when known (a national refund's own, or allocated over the note). */
  amountBs?: number | null;
}

/** The refund methods offered for a sale paid with these methods. */
export function refundMethodsFor(saleMethods: readonly string[]): string[] {
  const all = (code: string) => saleMethods.length > 0 && saleMethods.every((m) => m === code);
  if (all('CREDITO')) return ['CREDITO'];
  if (all('CREDITO_FAVOR')) return ['CREDITO_FAVOR'];
  const paidForeign = saleMethods.some((m) => USD_REFUND_METHODS.includes(m));
  const offered = paidForeign ? [...USD_REFUND_METHODS, ...NATIONAL_REFUND_METHODS] : [...NATIONAL_REFUND_METHODS];
  return saleMethods.includes('CREDITO') ? ['CREDITO', ...offered] : offered;
}

const twoDecimals = (x: number): string => (x + 0).toFixed(2);

/**
 * Why the refund cannot go as entered, or null when it can. Amounts are compared in whole
 * cents, a cent of slack either way (a refund typed to the cent of a 4-decimal amount).
 * `noteBs`: the credit note's bolivars when known (null or 0: not checked against the note);
 * `igtfBs`: the IGTF given back with it; `rate`: the rate of the refund.
 */
export function validateRefund(
  refunds: readonly RefundLine[],
  amountUsd: number,
  saleMethods: readonly string[],
  foreignMethods: ReadonlySet<string> | readonly string[],
  customerKnown: boolean,
  noteBs: number | null | undefined,
  igtfBs: number,
  rate: number,
): string | null {
  const foreign = new Set(foreignMethods);
  const isForeign = (r: RefundLine) => foreign.has(r.paymentMethod);

  const sumCents = exactCents(roundCents(refunds.reduce((s, r) => s + Math.abs(r.amountUsd), 0)));
  const amountCents = exactCents(amountUsd);
  if (Math.abs(sumCents - amountCents) > 1) {
    return `El reembolso suma $${twoDecimals(sumCents / 100)} y hay que devolver $${twoDecimals(amountCents / 100)}. Ajuste los montos del reembolso.`;
  }

  const paidOnlyNational = saleMethods.length > 0 && saleMethods.every((m) => !foreign.has(m));
  const foreignRefund = refunds.find(isForeign);
  if (paidOnlyNational && foreignRefund) {
    return `La venta se pagó sólo en bolívares: no se puede devolver en ${foreignRefund.paymentMethod}.`;
  }

  if (!customerKnown) {
    if (refunds.some((r) => r.paymentMethod === 'CREDITO')) {
      return 'La venta se hizo a crédito: para descontarlo de la deuda hace falta el cliente de la venta.';
    }
    if (refunds.some((r) => r.paymentMethod === 'CREDITO_FAVOR')) {
      return 'El crédito a favor requiere el cliente de la venta: sin él, nadie podría usarlo.';
    }
  }

  if (typeof noteBs === 'number' && noteBs > 0) {
    const refundBs = (r: RefundLine): number => {
      if (!isForeign(r) && typeof r.amountBs === 'number') return Math.abs(r.amountBs);
      return usdToBs(Math.abs(r.amountUsd), rate);
    };
    const refundCents = exactCents(roundCents(refunds.reduce((s, r) => s + refundBs(r), 0)));
    const noteCents = exactCents(roundCents(noteBs + (igtfBs || 0)));
    const nationalCarriesBs = refunds.some((r) => !isForeign(r) && typeof r.amountBs === 'number');
    const foreignCount = refunds.filter(isForeign).length;
    // A foreign refund is whole dollar cents: each may sit half a dollar cent off in bolivars.
    const toleranceCents = 1 + (nationalCarriesBs ? 0 : foreignCount * 0.5 * rate);
    if (refundCents > 0 && Math.abs(refundCents - noteCents) > toleranceCents + 1e-9) {
      return `El reembolso equivale a Bs ${twoDecimals(refundCents / 100)} y la nota reversa Bs ${twoDecimals(noteCents / 100)}. Ajuste los montos del reembolso.`;
    }
  }
  return null;
}

export interface IgtfShare {
  baseBs: number;
  igtfBs: number;
}

/**
 * The IGTF a return gives back: the share of the original IGTF base that the returned
 * goods are of the sale's goods (never above the whole), taxed at the sale's rate.
 */
export function igtfShareOfReturn(
  originalIgtfBs: number,
  originalIgtfBaseBs: number | null | undefined,
  originalGoodsBs: number,
  returnedGoodsBs: number,
  igtfRate: number | null | undefined,
): IgtfShare {
  const rate = typeof igtfRate === 'number' && igtfRate > 0 ? igtfRate : DEFAULT_IGTF_RATE;
  if (!(originalIgtfBs > 0 && originalGoodsBs > 0 && returnedGoodsBs > 0)) return { baseBs: 0, igtfBs: 0 };
  const share = Math.min(1, returnedGoodsBs / originalGoodsBs);
  const base = typeof originalIgtfBaseBs === 'number' && originalIgtfBaseBs > 0 ? originalIgtfBaseBs : originalIgtfBs / rate;
  const baseBs = roundCents(base * share);
  return { baseBs, igtfBs: multiplyToCents(baseBs, rate) };
}
