// The exact oracle of the coverage benchmark: how payments cover a bolivar document,
// worked out from the rules' definitions in integer cents and big integers only (no
// double ever rounds a figure here). Searches go by definition ("the smallest amount
// that leaves nothing missing"), not by the fixed-point loops the page runs, so a loop
// that stops early or a start value that skips the answer shows as a mismatch.

export interface OraclePayment {
  amountUSD: number;
  isFx: boolean;
  efectivo: boolean;
  enDolares: boolean;
  enteredBs?: number;
  terminalChargeBs?: number;
  granoUsd?: number;
}

export interface OracleCase {
  documentoBs: number;
  pagos: OraclePayment[];
  tasa: number;
  percibeIgtf: boolean;
  tasaIgtf: number;
}

/** Every amount in integer cents. */
export interface OracleAnswer {
  faltaBs: bigint;
  igtfBaseBs: bigint;
  igtfBs: bigint;
  totalBs: bigint;
  recibidoBs: bigint;
  vueltoBs: bigint;
  redondeoBs: bigint;
  sePasaBs: bigint;
  /** What a foreign payment must bring next. */
  nextForeignBs: bigint;
}

/** The decimal text of a double, correctly rounded to 10 places, as an integer scaled by 10^10. */
export function scaled10(x: number): bigint {
  if (!Number.isFinite(x) || x === 0) return 0n;
  const [whole, fraction = ''] = Math.abs(x).toFixed(10).split('.');
  const n = BigInt(whole!) * 10n ** 10n + BigInt(fraction.padEnd(10, '0'));
  return x < 0 ? -n : n;
}

/** a / b for b > 0, halves away from zero. */
export function halfAway(a: bigint, b: bigint): bigint {
  const m = a < 0n ? -a : a;
  const q = (2n * m + b) / (2n * b);
  return a < 0n ? -q : q;
}

export const at = (x: number, places: number): bigint => halfAway(scaled10(x), 10n ** BigInt(10 - places));
const max = (a: bigint, b: bigint) => (a > b ? a : b);
const min = (a: bigint, b: bigint) => (a < b ? a : b);

/** IGTF of a base in cents: base x rate (8 decimals), half away from zero. */
const igtfOf = (cents: bigint, rate8: bigint): bigint => halfAway(cents * rate8, 10n ** 8n);

function paymentCents(p: OraclePayment, rate8: bigint): bigint {
  if (!p.isFx) {
    const fixed = p.terminalChargeBs ?? p.enteredBs;
    if (fixed !== undefined && scaled10(fixed) > 50_000_000n) return at(fixed, 2); // above 0.005
  }
  return usdCents(p.amountUSD, rate8);
}

/** Dollars at the rate, to the cent half away from zero. */
export const usdCents = (usd: number, rate8: bigint): bigint => halfAway(at(usd, 4) * rate8, 10n ** 10n);

const grainOf = (p: OraclePayment) => (p.granoUsd && p.granoUsd > 0 ? p.granoUsd : 0.01);
/** The dollars less one grain, to 4 decimals, as the page takes it off. */
const lessOneGrain = (p: OraclePayment): number => Number(at(p.amountUSD, 4) - at(grainOf(p), 4)) / 10_000;

interface Sums { doc: bigint; divisa: bigint; recibido: bigint; base: bigint; igtf: bigint; total: bigint }

function sums(c: OracleCase, pagos: OraclePayment[], rate8: bigint, t8: bigint): Sums {
  const doc = max(0n, at(c.documentoBs, 2));
  let divisa = 0n;
  let recibido = 0n;
  for (const p of pagos) {
    const cents = paymentCents(p, rate8);
    recibido += cents;
    if (p.isFx) divisa += cents;
  }
  const base = c.percibeIgtf && divisa > 0n ? min(divisa, doc) : 0n;
  const igtf = base > 0n ? igtfOf(base, t8) : 0n;
  return { doc, divisa, recibido, base, igtf, total: doc + igtf };
}

/** The smallest x in [lo, hi] with ok(x); ok must be monotone. */
export function smallest(lo: bigint, hi: bigint, ok: (x: bigint) => boolean): bigint {
  while (lo < hi) {
    const mid = (lo + hi) / 2n;
    if (ok(mid)) hi = mid;
    else lo = mid + 1n;
  }
  return lo;
}

/** "documento": the IGTF on the document as a whole. */
export function oracleDocumento(c: OracleCase): OracleAnswer {
  const rate8 = at(c.tasa, 8);
  const t8 = at(c.tasaIgtf, 8);
  const s = sums(c, c.pagos, rate8, t8);
  const zero = { vueltoBs: 0n, redondeoBs: 0n, sePasaBs: 0n, faltaBs: 0n };
  const figures = { igtfBaseBs: s.base, igtfBs: s.igtf, totalBs: s.total, recibidoBs: s.recibido };

  // Next foreign payment n: the smallest with recibido + n >= doc + igtf(min(divisa + n, doc)).
  const withIgtf = c.percibeIgtf && t8 > 0n;
  const covers = (n: bigint) => {
    const base = min(s.divisa + n, s.doc);
    return s.recibido + n >= s.doc + (withIgtf && base > 0n ? igtfOf(base, t8) : 0n);
  };
  const nextForeignBs = s.recibido >= s.total ? 0n : smallest(0n, 2n * (s.total + s.doc) + 100n, covers);

  if (s.recibido <= s.total) return { ...zero, ...figures, faltaBs: s.total - s.recibido, nextForeignBs };
  const r = s.recibido - s.total;
  const last = c.pagos[c.pagos.length - 1]!;
  let rounding = false;
  if (last.enDolares && !last.efectivo && at(last.amountUSD, 4) >= at(grainOf(last), 4)) {
    const fewer = [...c.pagos.slice(0, -1), { ...last, amountUSD: lessOneGrain(last) }];
    const less = sums(c, fewer, rate8, t8);
    rounding = less.recibido < less.total;
  }
  if (!rounding) {
    const cash = c.pagos.some((p) => p.efectivo);
    return { ...zero, ...figures, vueltoBs: cash ? r : 0n, sePasaBs: cash ? 0n : r, nextForeignBs };
  }
  if (s.base === 0n || s.divisa - r >= s.doc) return { ...zero, ...figures, redondeoBs: r, nextForeignBs };
  // The smallest base whose net of IGTF reaches what the national payments leave, at most the foreign money.
  const need = s.doc - (s.recibido - s.divisa);
  const base = min(smallest(0n, 2n * need + 100n, (b) => b - igtfOf(b, t8) >= need), s.divisa);
  const igtf = igtfOf(base, t8);
  const total = s.doc + igtf;
  return { ...zero, igtfBaseBs: base, igtfBs: igtf, totalBs: total, recibidoBs: s.recibido, redondeoBs: max(0n, s.recibido - total), nextForeignBs };
}

/** The largest share s with s + its IGTF not above n. */
const inclusiveShare = (n: bigint, t8: bigint): bigint =>
  n <= 0n || t8 <= 0n ? max(0n, n) : smallest(0n, n + 1n, (x) => x + igtfOf(x, t8) > n) - 1n;

/** "por_pago": each foreign payment carries its own IGTF. */
export function oraclePorPago(c: OracleCase): OracleAnswer {
  const rate8 = at(c.tasa, 8);
  const t8 = at(c.tasaIgtf, 8);
  const doc = max(0n, at(c.documentoBs, 2));
  let left = doc;
  let over = 0n;
  let igtfSum = 0n;
  let base = 0n;
  let vuelto = 0n;
  let redondeo = 0n;
  let recibido = 0n;
  for (const p of c.pagos) {
    const S = paymentCents(p, rate8);
    recibido += S;
    const withIgtf = p.isFx && c.percibeIgtf && t8 > 0n;
    const shareOf = (bs: bigint, limit: bigint) => min(withIgtf ? inclusiveShare(bs, t8) : bs, limit);
    const T = shareOf(S, left);
    const k = withIgtf ? igtfOf(T, t8) : 0n;
    const D = S - T - k;
    const before = left;
    left -= T;
    igtfSum += k;
    if (withIgtf && k > 0n) base += T;
    if (D <= 0n) continue;
    if (p.efectivo) vuelto += D;
    else if (p.enDolares && shareOf(usdCents(lessOneGrain(p), rate8), before) < T) redondeo += D;
    else over += D;
  }
  const owed = left > 0n ? left : 0n;
  const nextForeignBs = c.percibeIgtf && t8 > 0n ? owed + igtfOf(owed, t8) : owed;
  return {
    faltaBs: left, igtfBaseBs: base, igtfBs: igtfSum, totalBs: doc - left + igtfSum, recibidoBs: recibido,
    vueltoBs: vuelto, redondeoBs: redondeo, sePasaBs: over, nextForeignBs,
  };
}
