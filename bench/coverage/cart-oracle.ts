// The exact oracle of a cart's totals: dollars per line, the bolivar breakdown per VAT
// rate at the price rate and the account of the payments with IGTF, in big integers and
// exact fractions only. Rounding goes to the cent with halves up, except at an exact half:
// there the rule rounds the double as stored, so the oracle takes the double that the
// rule's own formula gives and counts the case (`ties`) for the report.
import { at, halfAway, oracleDocumento, smallest, type OracleAnswer, type OraclePayment } from './oracle';

export interface OracleLine {
  unitPrice: number;
  quantity: number;
  discount: number;
  vatRate: number;
}

export interface OracleCart {
  lines: OracleLine[];
  pagos: OraclePayment[];
  tasa: number;
  percibeIgtf: boolean;
  tasaIgtf: number;
}

/** Every amount in integer cents (item count and paid dollars at 4 decimals). */
export interface OracleCartAnswer {
  exemptUSD: bigint;
  taxableBaseUSD: bigint;
  vatUSD: bigint;
  subtotalUSD: bigint;
  savingsUSD: bigint;
  itemCount: bigint;
  paidUSD: bigint;
  exemptBs: bigint;
  taxableBaseBs: bigint;
  vatBs: bigint;
  subtotalBs: bigint;
  taxableBaseByRateBs: Map<string, bigint>;
  igtfBaseBs: bigint;
  igtfBs: bigint;
  totalBs: bigint;
  faltaBs: bigint;
  changeBs: bigint;
  redondeoBs: bigint;
  sePasaBs: bigint;
  igtfUSD: bigint;
  totalUSD: bigint;
  remainingUSD: bigint;
  changeUSD: bigint;
}

/** An exact fraction n / d with d > 0. */
interface Q { n: bigint; d: bigint }

const q = (n: bigint, d = 1n): Q => ({ n, d });
const mul = (a: Q, b: Q): Q => q(a.n * b.n, a.d * b.d);
const div = (a: Q, b: Q): Q => (b.n < 0n ? q(-a.n * b.d, a.d * -b.n) : q(a.n * b.d, a.d * b.n));
const add = (a: Q, b: Q): Q => q(a.n * b.d + b.n * a.d, a.d * b.d);
const sub = (a: Q, b: Q): Q => add(a, q(-b.n, b.d));
const dec = (x: number, places: number): Q => q(at(x, places), 10n ** BigInt(places));
const cents = (c: bigint): Q => q(c, 100n);


let ties = 0;
let tiesDown = 0;
/** Halves of a cent met so far, each decided by the double the rule's formula stores, and how many went down. */
export const tiesSeen = (): { ties: number; down: number } => ({ ties, down: tiesDown });

/** To the cent, halves up; an exact half follows `stored`, the rule's double of the figure. */
function roundCents(x: Q, stored: number): bigint {
  const scaled = q(x.n * 100n, x.d);
  const floor = scaled.n >= 0n ? scaled.n / scaled.d : -((-scaled.n + scaled.d - 1n) / scaled.d);
  const rest = sub(scaled, q(floor));
  const twice = rest.n * 2n;
  if (twice < rest.d) return floor;
  if (twice > rest.d) return floor + 1n;
  ties += 1;
  if (Math.round(stored * 100) > floor) return floor + 1n;
  tiesDown += 1;
  return floor;
}

/** The smallest whole dollar cents whose bolivars at the rate reach `bs` cents. */
function bsToUsdCents(bs: bigint, rate8: bigint): bigint {
  if (bs <= 0n || rate8 <= 0n) return 0n;
  const reaches = (c: bigint) => halfAway(c * 100n * rate8, 10n ** 10n) >= bs;
  return smallest(0n, (bs * 10n ** 8n) / rate8 + 2n, reaches);
}

export function oracleCart(c: OracleCart): OracleCartAnswer {
  const one = q(1n);
  let exempt = 0n;
  let base = 0n;
  let vat = 0n;
  let savings = 0n;
  let items = 0n;
  const rate8 = at(c.tasa, 8);
  const rate = q(rate8, 10n ** 8n);
  // Per rate, the exact sum of the line bases beside the double the rule adds up.
  let exemptBsSum = q(0n);
  let exemptBsStored = 0;
  const byRate = new Map<string, { exact: Q; stored: number }>();
  for (const line of c.lines) {
    const price = dec(line.unitPrice, 2);
    const quantity = dec(line.quantity, 4);
    const discount = dec(line.discount, 4);
    const vatRate = dec(line.vatRate, 4);
    const gross = mul(price, quantity);
    const grossDouble = line.unitPrice * line.quantity;
    const net = roundCents(mul(gross, sub(one, discount)), grossDouble * (1 - line.discount));
    savings += roundCents(mul(gross, discount), grossDouble * line.discount);
    items += at(line.quantity, 4);
    // Dollars: a taxed net splits into its base to the cent and the VAT that makes up the net.
    if (line.vatRate > 0) {
      const lineBase = roundCents(div(cents(net), add(one, vatRate)), Number(net) / 100 / (1 + line.vatRate));
      base += lineBase;
      vat += net - lineBase;
    } else exempt += net;
    // Bolivars: the discounted unit cut to the cent, at the rate, its base to the cent, times the quantity.
    const unitCents = roundCents(mul(price, sub(one, discount)), line.unitPrice * (1 - line.discount));
    const unitBs = mul(cents(unitCents), rate);
    const unitBsDouble = (Number(unitCents) / 100) * c.tasa;
    const unitBase = line.vatRate > 0
      ? roundCents(div(unitBs, add(one, vatRate)), unitBsDouble / (1 + line.vatRate))
      : roundCents(unitBs, unitBsDouble);
    const lineBaseBs = mul(cents(unitBase), quantity);
    const lineBaseDouble = (Number(unitBase) / 100) * line.quantity;
    if (line.vatRate > 0) {
      const key = String(line.vatRate);
      const entry = byRate.get(key) ?? { exact: q(0n), stored: 0 };
      byRate.set(key, { exact: add(entry.exact, lineBaseBs), stored: entry.stored + lineBaseDouble });
    } else {
      exemptBsSum = add(exemptBsSum, lineBaseBs);
      exemptBsStored += lineBaseDouble;
    }
  }
  const exemptBs = roundCents(exemptBsSum, exemptBsStored);
  const taxableBaseByRateBs = new Map<string, bigint>();
  let vatBs = 0n;
  for (const [key, sum] of byRate) {
    const b = roundCents(sum.exact, sum.stored);
    taxableBaseByRateBs.set(key, b);
    vatBs += roundCents(mul(cents(b), dec(Number(key), 4)), (Number(b) / 100) * Number(key));
  }
  const taxableBaseBs = [...taxableBaseByRateBs.values()].reduce((s, b) => s + b, 0n);
  const subtotalBs = exemptBs + taxableBaseBs + vatBs;
  const subtotalUSD = exempt + base + vat;

  const account: OracleAnswer = oracleDocumento({
    documentoBs: Number(subtotalBs) / 100, pagos: c.pagos, tasa: c.tasa, percibeIgtf: c.percibeIgtf, tasaIgtf: c.tasaIgtf,
  });
  return {
    exemptUSD: exempt, taxableBaseUSD: base, vatUSD: vat, subtotalUSD, savingsUSD: savings, itemCount: items,
    paidUSD: c.pagos.reduce((s, p) => s + at(p.amountUSD, 4), 0n),
    exemptBs, taxableBaseBs, vatBs, subtotalBs, taxableBaseByRateBs,
    igtfBaseBs: account.igtfBaseBs, igtfBs: account.igtfBs, totalBs: account.totalBs, faltaBs: account.faltaBs,
    changeBs: account.vueltoBs, redondeoBs: account.redondeoBs, sePasaBs: account.sePasaBs,
    igtfUSD: bsToUsdCents(account.igtfBs, rate8),
    totalUSD: roundCents(add(cents(subtotalUSD), div(cents(account.igtfBs), rate)), Number(subtotalUSD) / 100 + Number(account.igtfBs) / 100 / c.tasa),
    remainingUSD: account.faltaBs > 0n ? bsToUsdCents(account.faltaBs, rate8) : 0n,
    changeUSD: account.vueltoBs > 0n ? roundCents(div(cents(account.vueltoBs), rate), Number(account.vueltoBs) / 100 / c.tasa) : 0n,
  };
}
