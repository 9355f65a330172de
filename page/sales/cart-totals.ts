// The cart's totals: dollars per line with VAT and discounts, the bolivar breakdown at
// the price rate (blended when a replacement rate applies), and the account of the
// payments with IGTF. Pure; `useCart` memoises it.
import { bsToUsd, roundCents, roundUsd4 } from '../model/money';
import { vatBreakdown, type VatBreakdown, type VatLine } from '../model/vat';
import { settleDocumentWithIgtf, toIgtfPayments, type CoverageMethod, type CoveragePayment } from '../payments/igtf-coverage';
import type { Payment } from '../payments/payment';
import { expectedQuantity, type CartLine, type ReturnMode } from './cart-state';

export interface DollarSplit {
  total: number;
  exento: number;
  base: number;
  iva: number;
}

export interface BolivarSplit extends DollarSplit {
  /** Non-zero differences of the base per VAT rate, keyed by the rate as text. */
  basePorAlicuota: Record<string, number>;
}

/** What the scan-required lines still lack: units, and the money they add. */
export interface PorEscanear extends DollarSplit {
  unidades: number;
  bs: BolivarSplit | null;
}

export interface Reposicion {
  tasa: number;
  /** Smallest dollars that settle what is missing when paid in foreign currency (with IGTF). */
  usdEnDivisa: number;
  /** The same paid in dollars without IGTF. */
  usdSinIgtf: number;
}

export interface CartTotals {
  exemptUSD: number;
  taxableBaseUSD: number;
  vatUSD: number;
  igtfUSD: number;
  subtotalUSD: number;
  totalUSD: number;
  totalBs: number | null;
  igtfBs: number | null;
  igtfBaseBs: number | null;
  igtfRate: number;
  percibeIgtf: boolean;
  subtotalBs: number | null;
  exemptBs: number | null;
  taxableBaseBs: number | null;
  vatBs: number | null;
  taxableBaseByRateBs: Record<string, number> | null;
  savingsUSD: number;
  paidUSD: number;
  remainingUSD: number;
  changeUSD: number;
  changeBs: number | null;
  redondeoBs: number | null;
  sePasaBs: number | null;
  faltaBs: number | null;
  itemCount: number;
  tasaDePrecios: number | null;
  reposicion: Reposicion | null;
  porEscanear: PorEscanear | null;
}

export interface CartTotalsInput {
  lines: readonly CartLine[];
  payments: readonly Payment[];
  returnMode: ReturnMode;
}

export interface CartTotalsOptions {
  rate: number | null;
  paymentMethods: readonly CoverageMethod[];
  percibeIgtf: boolean;
  tasaReposicion: number | null;
  igtfRate: number;
}

const round6 = (x: number): number => Math.round(x * 1e6) / 1e6;
const sum = (xs: readonly number[]): number => xs.reduce((s, x) => s + x, 0);

/** Net dollars of a line at a quantity, split into exempt, base and VAT. */
function splitNet(line: CartLine, quantity: number): DollarSplit {
  const net = roundCents(line.unitPrice * quantity * (1 - line.discount));
  if (!(line.vatRate > 0)) return { total: net, exento: net, base: 0, iva: 0 };
  const base = roundCents(net / (1 + line.vatRate));
  return { total: net, exento: 0, base, iva: roundCents(net - base) };
}

const vatLinesAt = (lines: readonly CartLine[], quantityOf: (l: CartLine) => number): VatLine[] =>
  lines.map((l) => ({ unitPrice: l.unitPrice, discount: l.discount, vatRate: l.vatRate, quantity: quantityOf(l) }));

function basesByRate(b: VatBreakdown): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [vatRate, base] of b.baseByRateBs) out[String(vatRate)] = base;
  return out;
}

/** The blended price rate: dollars paid in dollars at the official rate, the rest at the replacement rate. */
function blendedRate(subtotalUsd: number, pagos: readonly CoveragePayment[], rate: number, replacement: number): number {
  if (!(subtotalUsd > 0)) return replacement;
  const inDollars = Math.min(subtotalUsd, Math.max(0, sum(pagos.filter((p) => p.enDolares).map((p) => p.amountUSD))));
  return round6((inDollars * rate + (subtotalUsd - inDollars) * replacement) / subtotalUsd);
}

function porEscanearOf(lines: readonly CartLine[], priceRate: number | null): PorEscanear | null {
  const short = linesToScanOf(lines, { active: false });
  if (short.length === 0) return null;
  const diffs = short.map((l) => {
    const want = splitNet(l, expectedQuantity(l, false));
    const have = splitNet(l, l.quantity);
    return { total: want.total - have.total, exento: want.exento - have.exento, base: want.base - have.base, iva: want.iva - have.iva };
  });
  const out: PorEscanear = {
    unidades: sum(short.map((l) => expectedQuantity(l, false) - l.quantity)),
    total: roundCents(sum(diffs.map((d) => d.total))),
    exento: roundCents(sum(diffs.map((d) => d.exento))),
    base: roundCents(sum(diffs.map((d) => d.base))),
    iva: roundCents(sum(diffs.map((d) => d.iva))),
    bs: null,
  };
  if (priceRate !== null && priceRate > 0) {
    const want = vatBreakdown(vatLinesAt(lines, (l) => expectedQuantity(l, false)), priceRate);
    const have = vatBreakdown(vatLinesAt(lines, (l) => l.quantity), priceRate);
    const wantBases = basesByRate(want);
    const haveBases = basesByRate(have);
    const basePorAlicuota: Record<string, number> = {};
    for (const key of new Set([...Object.keys(wantBases), ...Object.keys(haveBases)])) {
      const d = roundCents((wantBases[key] ?? 0) - (haveBases[key] ?? 0));
      if (d !== 0) basePorAlicuota[key] = d;
    }
    const baseOf = (b: VatBreakdown) => sum([...b.baseByRateBs.values()]);
    out.bs = {
      total: roundCents(want.subtotalBs - have.subtotalBs),
      exento: roundCents(want.exemptBs - have.exemptBs),
      base: roundCents(baseOf(want) - baseOf(have)),
      iva: roundCents(want.vatBs - have.vatBs),
      basePorAlicuota,
    };
  }
  return out;
}

export function computeCartTotals(input: CartTotalsInput, options: CartTotalsOptions): CartTotals {
  const { lines, payments } = input;
  const returning = input.returnMode.active;
  const { rate: givenRate, percibeIgtf, igtfRate, paymentMethods } = options;
  const rate = givenRate !== null && givenRate > 0 ? givenRate : null;

  // 1. Dollars per line.
  let exempt = 0;
  let base = 0;
  let vat = 0;
  let savings = 0;
  let itemCount = 0;
  for (const line of lines) {
    const split = splitNet(line, line.quantity);
    exempt += split.exento;
    base += split.base;
    vat += split.iva;
    savings += roundCents(line.unitPrice * line.quantity * line.discount);
    itemCount += line.quantity;
  }
  const exemptUSD = roundCents(exempt);
  const taxableBaseUSD = roundCents(base);
  const vatUSD = roundCents(vat);
  const subtotalUSD = roundCents(exemptUSD + taxableBaseUSD + vatUSD);

  // 2. IGTF.
  const foreignPaid = sum(payments.filter((p) => p.isFx).map((p) => p.amountUSD));
  const igtfApplies = !returning && foreignPaid > 0 && percibeIgtf;
  const pagos = toIgtfPayments(payments, paymentMethods);
  const paidUSD = roundUsd4(sum(payments.map((p) => p.amountUSD)));

  // 3. Price rate.
  const replacement = options.tasaReposicion;
  const blended = !returning && rate !== null && replacement !== null && replacement > rate + 1e-9;
  const priceRateOf = (ps: readonly CoveragePayment[]) => (blended ? blendedRate(subtotalUSD, ps, rate, replacement) : rate);
  const tasaDePrecios = rate === null ? null : priceRateOf(pagos);

  const totals: CartTotals = {
    exemptUSD, taxableBaseUSD, vatUSD, igtfUSD: 0, subtotalUSD, totalUSD: subtotalUSD, totalBs: null, igtfBs: null,
    igtfBaseBs: null, igtfRate, percibeIgtf, subtotalBs: null, exemptBs: null, taxableBaseBs: null, vatBs: null,
    taxableBaseByRateBs: null, savingsUSD: roundCents(savings), paidUSD, remainingUSD: 0, changeUSD: 0, changeBs: null,
    redondeoBs: null, sePasaBs: null, faltaBs: null, itemCount: roundUsd4(itemCount), tasaDePrecios, reposicion: null,
    porEscanear: returning ? null : porEscanearOf(lines, tasaDePrecios),
  };
  const vatLines = vatLinesAt(lines, (l) => l.quantity);

  if (rate === null || tasaDePrecios === null) {
    // 5. No rate: dollars only.
    totals.igtfUSD = igtfApplies ? roundCents(Math.min(foreignPaid, subtotalUSD) * igtfRate) : 0;
    totals.totalUSD = returning ? subtotalUSD : roundCents(subtotalUSD + totals.igtfUSD);
    totals.remainingUSD = Math.max(0, roundCents(totals.totalUSD - paidUSD));
    totals.changeUSD = paidUSD > totals.totalUSD ? roundCents(paidUSD - totals.totalUSD) : 0;
    return totals;
  }

  // 4. With a rate: the bolivar breakdown at the price rate.
  const breakdown = vatBreakdown(vatLines, tasaDePrecios);
  totals.subtotalBs = breakdown.subtotalBs;
  totals.exemptBs = breakdown.exemptBs;
  totals.vatBs = breakdown.vatBs;
  totals.taxableBaseBs = roundCents(sum([...breakdown.baseByRateBs.values()]));
  totals.taxableBaseByRateBs = basesByRate(breakdown);

  if (returning) {
    totals.igtfBaseBs = 0;
    totals.igtfBs = 0;
    totals.totalBs = breakdown.subtotalBs;
    totals.totalUSD = subtotalUSD;
    totals.remainingUSD = Math.max(0, roundCents(totals.totalUSD - paidUSD));
    // 7. Change of a refund: what was handed over beyond the total.
    const paidBs = roundCents(sum(payments.map((p) => (p.isFx || !(p.enteredBs !== undefined && p.enteredBs > 0)
      ? roundCents(p.amountUSD * rate) : p.enteredBs))));
    const difference = roundCents(paidBs - breakdown.subtotalBs);
    totals.changeBs = difference > 0.01 ? difference : 0;
    totals.changeUSD = roundCents(totals.changeBs / rate);
    return totals;
  }

  const documentoDe = blended ? (ps: readonly CoveragePayment[]) => vatBreakdown(vatLines, priceRateOf(ps) ?? rate).subtotalBs : undefined;
  const settle = (ps: readonly CoveragePayment[]) =>
    settleDocumentWithIgtf(breakdown.subtotalBs, ps, rate, percibeIgtf, igtfRate, documentoDe);
  const account = settle(pagos);
  totals.igtfBaseBs = account.igtfBaseBs;
  totals.igtfBs = account.igtfBs;
  totals.totalBs = account.totalBs;
  totals.faltaBs = account.faltaBs;
  totals.changeBs = account.vueltoBs;
  totals.redondeoBs = account.redondeoBs;
  totals.sePasaBs = account.sePasaBs;
  totals.igtfUSD = account.igtfBs > 0 ? bsToUsd(account.igtfBs, rate) : 0;
  totals.totalUSD = roundCents(subtotalUSD + account.igtfBs / rate);

  if (blended && replacement !== null) {
    const smallestSettling = (method: string, isFx: boolean) => {
      if (!(account.faltaBs > 0)) return 0;
      const short = (cents: number) => {
        const trial = toIgtfPayments([...payments, { method, amountUSD: cents / 100, isFx }], paymentMethods);
        return settle(trial).faltaBs > 0;
      };
      let hi = Math.ceil(((account.faltaBs / rate) * 100) / (1 - Math.min(0.5, igtfRate))) + 1;
      let lo = 0;
      for (let i = 0; i < 20 && short(hi); i += 1) {
        lo = hi;
        hi *= 2;
      }
      while (hi - lo > 1) {
        const mid = Math.floor((lo + hi) / 2);
        if (short(mid)) lo = mid;
        else hi = mid;
      }
      return hi / 100;
    };
    totals.reposicion = { tasa: replacement, usdEnDivisa: smallestSettling('ZELLE', true), usdSinIgtf: smallestSettling('CREDITO_FAVOR', false) };
  }

  // 6. What is still to pay.
  if (account.faltaBs > 0) totals.remainingUSD = totals.reposicion ? totals.reposicion.usdSinIgtf : bsToUsd(account.faltaBs, rate);
  totals.changeUSD = account.vueltoBs > 0 ? roundCents(account.vueltoBs / rate) : 0;
  return totals;
}

/** Outside return mode, the scan-required lines not yet scanned at all. */
export function unscannedLinesOf(lines: readonly CartLine[], returnMode: ReturnMode): CartLine[] {
  return returnMode.active ? [] : lines.filter((l) => l.scanRequired && l.quantity <= 0);
}

/** Outside return mode, the scan-required lines with units still to scan (none scanned, or fewer than their target). */
export function linesToScanOf(lines: readonly CartLine[], returnMode: Pick<ReturnMode, 'active'>): CartLine[] {
  return returnMode.active ? [] : lines.filter((l) => l.scanRequired && expectedQuantity(l, false) > l.quantity);
}

/** Something to charge, fully covered, nothing overpaid that is not change, every line scanned. */
export function isCartPayable(totals: CartTotals, unscanned: readonly CartLine[]): boolean {
  if (!(totals.subtotalUSD > 0) || unscanned.length > 0) return false;
  if (totals.faltaBs !== null) return totals.faltaBs <= 0 && (totals.sePasaBs ?? 0) <= 0;
  return totals.remainingUSD <= 0.001;
}
