// VAT per line and per rate, in bolivars, from dollar prices that include VAT.
// Invoices use the cent-rounded unit (lineUnitTotalBs); credit and debit notes the
// unrounded one (lineUnitTotalExact). Bases are rounded per rate, not per line.
import { roundCents } from './money';

export interface VatLine {
  /** Dollars, VAT included. */
  unitPrice: number;
  /** Fraction 0..1; absent = 0. */
  discount?: number | null;
  /** Fraction: 0 exempt, 0.08, 0.16 ... */
  vatRate: number;
  /** May be fractional. */
  quantity: number;
}

export interface VatBreakdown {
  subtotalBs: number;
  /** Base per VAT rate, in the order the rates first appear in the lines. */
  baseByRateBs: Map<number, number>;
  vatBs: number;
  exemptBs: number;
}

const discountOf = (line: VatLine): number => line.discount ?? 0;

/** Bolivars of one unit, the discounted dollar price cut to the cent first; not rounded. */
export function lineUnitTotalBs(line: VatLine, rate: number): number {
  return roundCents(line.unitPrice * (1 - discountOf(line))) * rate;
}

/** Bolivars of one unit without any intermediate rounding. */
export function lineUnitTotalExact(line: VatLine, rate: number): number {
  return line.unitPrice * (1 - discountOf(line)) * rate;
}

/** The amount without its VAT, to the cent. */
export function priceWithoutVat(amount: number, vatRate: number): number {
  return vatRate > 0 ? roundCents(amount / (1 + vatRate)) : roundCents(amount);
}

/** The line's bolivars with VAT, rebuilt from its rounded unit base. */
export function lineTotalWithVat(line: VatLine, rate: number): number {
  const unitBase = priceWithoutVat(lineUnitTotalBs(line, rate), line.vatRate);
  return roundCents(unitBase * (1 + line.vatRate) * line.quantity);
}

/** List price and discount as the fiscal invoice prints them separately. */
export function lineListAndDiscount(
  line: VatLine,
  rate: number,
): { listaUnitBs: number; listaBaseBs: number; descuentoBs: number } {
  const listaUnitBs = lineUnitTotalBs({ ...line, discount: 0 }, rate);
  const listaBaseBs = priceWithoutVat(listaUnitBs, line.vatRate);
  if (!(discountOf(line) > 0)) return { listaUnitBs, listaBaseBs, descuentoBs: 0 };
  const discountedUnitBase = priceWithoutVat(lineUnitTotalBs(line, rate), line.vatRate);
  const descuentoBs = Math.max(
    0,
    roundCents(roundCents(listaBaseBs * line.quantity) - roundCents(discountedUnitBase * line.quantity)),
  );
  return { listaUnitBs, listaBaseBs, descuentoBs };
}

/** A copy of the line with its discount folded into a cent-rounded unit price. */
export function applyLineDiscount<L extends VatLine>(line: L): L {
  return { ...line, unitPrice: roundCents(line.unitPrice * (1 - discountOf(line))), discount: 0 };
}

function breakdown(lines: readonly VatLine[], rate: number, unitOf: (l: VatLine, r: number) => number): VatBreakdown {
  const baseByRateBs = new Map<number, number>();
  let exemptSum = 0;
  for (const line of lines) {
    const base = priceWithoutVat(unitOf(line, rate), line.vatRate) * line.quantity;
    if (line.vatRate > 0) baseByRateBs.set(line.vatRate, (baseByRateBs.get(line.vatRate) ?? 0) + base);
    else exemptSum += base;
  }
  const exemptBs = roundCents(exemptSum);
  let basesSum = 0;
  let vatSum = 0;
  for (const [vatRate, entry] of baseByRateBs) {
    const base = roundCents(entry);
    baseByRateBs.set(vatRate, base);
    basesSum += base;
    vatSum += roundCents(base * vatRate);
  }
  const vatBs = roundCents(vatSum);
  return { subtotalBs: roundCents(exemptBs + basesSum + vatBs), baseByRateBs, vatBs, exemptBs };
}

/** Bases, VAT and exempt amount of an invoice (units by lineUnitTotalBs). */
export function vatBreakdown(lines: readonly VatLine[], rate: number): VatBreakdown {
  return breakdown(lines, rate, lineUnitTotalBs);
}

/** The same for credit and debit notes (units by lineUnitTotalExact). */
export function vatBreakdownExact(lines: readonly VatLine[], rate: number): VatBreakdown {
  return breakdown(lines, rate, lineUnitTotalExact);
}
