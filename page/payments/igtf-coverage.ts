// How a list of payments covers a bolivar document, with the IGTF that foreign money
// carries: what is missing, change, rounding kept by the company, overpayment. All the
// settling is done in integer cents so the screen, the fiscal printer and the upload agree.
import { centsTimes, exactCents, exactDecimal, multiplyToCents, roundCents, roundUsd4, scaledProductToCents, usdToBs } from '../model/money';
import { getTaxRates } from './tax-rates';

export const DEFAULT_IGTF_RATE = 0.03;
/** Below this base a stored document's IGTF rate is not derived from its amounts. */
const MIN_BASE_TO_DERIVE_RATE_BS = 50;
/** The most rounds of the fixed-point searches. */
const MAX_ROUNDS = 60;
const DEFAULT_GRAIN_USD = 0.01;

/** One payment as the coverage rules read it. */
export interface CoveragePayment {
  /** Dollars, up to 4 decimals. */
  amountUSD: number;
  /** Foreign currency: carries IGTF. */
  isFx: boolean;
  method: string;
  enteredBs?: number | string | null;
  terminalChargeBs?: number | string | null;
  /** Cash: may give change. */
  efectivo?: boolean;
  /** Expressed in a foreign currency (isFx, or a method currency other than bolivars). */
  enDolares?: boolean;
  /** Dollars of one cent of the payment's own currency; absent means 0.01. */
  granoUsd?: number | null;
}

/** What is read of a cart payment to build a coverage payment. */
export type CoverageSourcePayment = Pick<CoveragePayment, 'method' | 'amountUSD' | 'isFx' | 'enteredBs' | 'terminalChargeBs' | 'granoUsd'>;

/** What is read of a payment method. */
export interface CoverageMethod {
  code: string;
  currency?: string | null;
  kind?: string | null;
}

export type CoverageMode = 'documento' | 'por_pago';

export interface PaymentPortion {
  documentoBs: number;
  igtfBs: number;
  vueltoBs: number;
  redondeoBs?: number;
}

export interface PaymentCoverage {
  cubierto: boolean;
  documentoBs: number;
  faltaBs: number;
  faltaUsd: number;
  igtfBaseBs: number;
  igtfBs: number;
  porciones: PaymentPortion[];
  recibidoBs: number;
  totalBs: number;
  vueltoBs: number;
  redondeoBs: number;
  sePasaBs: number;
}

export interface IgtfCents {
  doc: number;
  divisa: number;
  recibido: number;
  base: number;
  igtf: number;
  total: number;
  nacional: number;
}

export interface IgtfSettlement {
  igtfBaseBs: number;
  igtfBs: number;
  totalBs: number;
  recibidoBs: number;
  divisaBs: number;
  faltaBs: number;
  vueltoBs: number;
  redondeoBs: number;
  sePasaBs: number;
}

/** The document's bolivars when they depend on which payments are made. */
export type DocumentOf = (pagos: readonly CoveragePayment[]) => number;

const above0 = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x) && x > 0;

/** The IGTF fraction of the tax rates in memory (0.03 when the setting is missing). */
export function currentIgtfRate(): number {
  const rate = getTaxRates().igtf;
  return above0(rate) ? rate : DEFAULT_IGTF_RATE;
}

/** A stored document's IGTF rate: its own, else derived from base and amount (base of 50 Bs or more), else 3 %. */
export function igtfRateOfDocument(igtfRate: unknown, igtfBaseBs: unknown, igtfAmountBs: unknown): number {
  if (above0(igtfRate)) return igtfRate;
  const base = Number(igtfBaseBs);
  const amount = Number(igtfAmountBs);
  if (base >= MIN_BASE_TO_DERIVE_RATE_BS && amount > 0) return Math.round((amount / base) * 1000) / 1000;
  return DEFAULT_IGTF_RATE;
}

/** "3 %": the rate in percent, es-VE, at most 2 decimals. */
export function formatIgtfRate(rate: number = currentIgtfRate()): string {
  return `${(rate * 100).toLocaleString('es-VE', { maximumFractionDigits: 2 })} %`;
}

/**
 * IGTF of a base in integer cents: the base times the rate at 8 decimals, half away
 * from zero. A double product (5.50 x 0.03 = 0.16499…) would lose the cent the fiscal
 * printer charges.
 */
export function igtfOf(baseCents: number, tasaIgtf: number): number {
  return centsTimes(baseCents, tasaIgtf);
}

/** A payment's bolivars in integer cents: fixed bolivars of a national payment, else its dollars at the rate. */
function paymentCents(pago: CoveragePayment, tasa: number): number {
  if (!pago.isFx) {
    const fixed = Number(pago.terminalChargeBs ?? pago.enteredBs ?? 0);
    if (fixed > 0.005) return exactCents(fixed);
  }
  return Number(scaledProductToCents(exactDecimal(pago.amountUSD, 4), exactDecimal(tasa, 8)));
}

/** A payment's bolivars. */
export function paymentBs(pago: CoveragePayment, tasa: number): number {
  return paymentCents(pago, tasa) / 100;
}

export function igtfInCents(
  documentoBs: number,
  pagos: readonly CoveragePayment[],
  tasa: number,
  percibeIgtf: boolean,
  tasaIgtf: number,
  documentoDe?: DocumentOf,
): IgtfCents {
  const doc = Math.max(0, exactCents(documentoDe ? documentoDe(pagos) : documentoBs));
  let divisa = 0;
  let recibido = 0;
  for (const pago of pagos) {
    const cents = paymentCents(pago, tasa);
    recibido += cents;
    if (pago.isFx) divisa += cents;
  }
  const base = percibeIgtf && divisa > 0 ? Math.min(divisa, doc) : 0;
  const igtf = base > 0 ? igtfOf(base, tasaIgtf) : 0;
  return { doc, divisa, recibido, base, igtf, total: doc + igtf, nacional: recibido - divisa };
}

const grainOf = (pago: CoveragePayment): number => (above0(pago.granoUsd) ? pago.granoUsd : DEFAULT_GRAIN_USD);

/** The document's account in "documento" mode: IGTF on the document as a whole. */
export function settleDocumentWithIgtf(
  documentoBs: number,
  pagos: readonly CoveragePayment[],
  tasa: number,
  percibeIgtf: boolean,
  tasaIgtf: number,
  documentoDe?: DocumentOf,
): IgtfSettlement {
  const c = igtfInCents(documentoBs, pagos, tasa, percibeIgtf, tasaIgtf, documentoDe);
  const settled: IgtfSettlement = {
    igtfBaseBs: c.base / 100, igtfBs: c.igtf / 100, totalBs: c.total / 100, recibidoBs: c.recibido / 100,
    divisaBs: c.divisa / 100, faltaBs: 0, vueltoBs: 0, redondeoBs: 0, sePasaBs: 0,
  };
  if (c.recibido < c.total) return { ...settled, faltaBs: (c.total - c.recibido) / 100 };
  if (c.recibido === c.total) return settled;

  const r = c.recibido - c.total;
  const last = pagos[pagos.length - 1];
  const isRounding = last !== undefined && Boolean(last.enDolares) && !last.efectivo && (() => {
    const grain = grainOf(last);
    if (last.amountUSD < grain - 1e-9) return false;
    const fewer = [...pagos.slice(0, -1), { ...last, amountUSD: roundUsd4(last.amountUSD - grain) }];
    const less = igtfInCents(documentoBs, fewer, tasa, percibeIgtf, tasaIgtf, documentoDe);
    return less.recibido < less.total;
  })();
  if (!isRounding) {
    return pagos.some((p) => p.efectivo) ? { ...settled, vueltoBs: r / 100 } : { ...settled, sePasaBs: r / 100 };
  }
  if (c.base === 0 || c.divisa - r >= c.doc) return { ...settled, redondeoBs: r / 100 };

  // The foreign payment pays part of the document with its IGTF: the smallest base whose
  // net of IGTF still reaches what the national payments leave.
  const s = c.doc - c.nacional;
  let base = Math.max(0, Math.ceil(s / (1 - tasaIgtf)));
  while (base > 0 && base - 1 - igtfOf(base - 1, tasaIgtf) >= s) base -= 1;
  while (base - igtfOf(base, tasaIgtf) < s) base += 1;
  base = Math.min(base, c.divisa);
  const igtf = igtfOf(base, tasaIgtf);
  const total = c.doc + igtf;
  return {
    ...settled,
    igtfBaseBs: base / 100, igtfBs: igtf / 100, totalBs: total / 100,
    redondeoBs: Math.max(0, c.recibido - total) / 100,
  };
}

/** Bolivars still to collect if the rest is paid in foreign currency (with its IGTF). */
export function remainingWithIgtf(
  documentoBs: number,
  pagos: readonly CoveragePayment[],
  tasa: number,
  percibeIgtf: boolean,
  tasaIgtf: number,
  documentoDe?: DocumentOf,
): number {
  const c = igtfInCents(documentoBs, pagos, tasa, percibeIgtf, tasaIgtf, documentoDe);
  let n = Math.max(0, c.total - c.recibido);
  if (n === 0 || !percibeIgtf || !(tasaIgtf > 0)) return n / 100;
  for (let round = 0; round < MAX_ROUNDS; round++) {
    const a = Math.min(c.divisa + n, c.doc);
    const owed = c.doc + (a > 0 ? igtfOf(a, tasaIgtf) : 0) - c.recibido;
    if (n >= owed) break;
    n = owed;
  }
  return n / 100;
}

/** The largest share s (in cents) of an amount such that s plus its IGTF does not pass the amount. */
export function igtfInclusiveShare(amount: number, tasaIgtf: number): number {
  const n = roundCents(amount);
  if (!(n > 0) || !(tasaIgtf > 0)) return Math.max(0, n);
  let s = roundCents(Math.floor((n / (1 + tasaIgtf)) * 100) / 100 + 0.02);
  while (s > 0 && roundCents(s + multiplyToCents(s, tasaIgtf)) - n > 1e-9) s = roundCents(s - 0.01);
  return Math.max(0, s);
}

export function computePaymentCoverage(
  documentoBs: number,
  modo: CoverageMode,
  pagos: readonly CoveragePayment[],
  tasa: number,
  percibeIgtf: boolean,
  tasaIgtf: number,
): PaymentCoverage {
  const documento = roundCents(Math.max(0, documentoBs));
  let recibido = 0;
  for (const pago of pagos) recibido += paymentBs(pago, tasa);
  const recibidoBs = roundCents(recibido);
  const faltaUsdOf = (faltaBs: number) => (tasa > 0 ? roundUsd4(faltaBs / tasa) : 0);

  if (modo === 'documento') {
    const normal = pagos.map((p) => ({ ...p, method: p.method ?? '' }));
    const s = settleDocumentWithIgtf(documento, normal, tasa, percibeIgtf, tasaIgtf);
    return {
      cubierto: !(s.faltaBs > 0) && !(s.sePasaBs > 0),
      documentoBs: documento, faltaBs: s.faltaBs, faltaUsd: faltaUsdOf(s.faltaBs),
      igtfBaseBs: s.igtfBaseBs, igtfBs: s.igtfBs, porciones: [], recibidoBs, totalBs: s.totalBs,
      vueltoBs: s.vueltoBs, redondeoBs: s.redondeoBs, sePasaBs: s.sePasaBs,
    };
  }

  let left = documento;
  let overpaid = 0;
  let igtfBase = 0;
  const porciones: PaymentPortion[] = [];
  for (const pago of pagos) {
    const S = paymentBs(pago, tasa);
    const withIgtf = pago.isFx && percibeIgtf && tasaIgtf > 0;
    const shareOf = (bs: number, limit: number) => Math.min(withIgtf ? igtfInclusiveShare(bs, tasaIgtf) : bs, limit);
    const T = shareOf(S, left);
    const k = withIgtf ? multiplyToCents(T, tasaIgtf) : 0;
    const D = roundCents(S - T - k);
    const before = left;
    left = roundCents(left - T);
    if (withIgtf && k > 0) igtfBase += T;
    if (!(D > 0)) {
      porciones.push({ documentoBs: T, igtfBs: k, vueltoBs: 0 });
      continue;
    }
    if (pago.efectivo) {
      porciones.push({ documentoBs: T, igtfBs: k, vueltoBs: D });
      continue;
    }
    const grain = grainOf(pago);
    const oneGrainLess = pago.enDolares && shareOf(usdToBs(roundUsd4(pago.amountUSD - grain), tasa), before) < T;
    if (oneGrainLess) porciones.push({ documentoBs: T, igtfBs: k, vueltoBs: 0, redondeoBs: D });
    else {
      porciones.push({ documentoBs: T, igtfBs: k, vueltoBs: 0 });
      overpaid = roundCents(overpaid + D);
    }
  }
  const sum = (pick: (p: PaymentPortion) => number) => roundCents(porciones.reduce((acc, p) => acc + pick(p), 0));
  const igtfBs = sum((p) => p.igtfBs);
  return {
    cubierto: !(left > 0) && !(overpaid > 0),
    documentoBs: documento, faltaBs: left, faltaUsd: faltaUsdOf(left),
    igtfBaseBs: roundCents(igtfBase), igtfBs, porciones, recibidoBs,
    totalBs: roundCents(documento - left + igtfBs),
    vueltoBs: sum((p) => p.vueltoBs), redondeoBs: sum((p) => p.redondeoBs ?? 0), sePasaBs: overpaid,
  };
}

/** Bolivars the next payment must bring; a foreign one also brings the IGTF it adds. */
export function amountToCoverWithIgtf(
  coverage: PaymentCoverage,
  nextIsFx: boolean,
  modo: CoverageMode,
  percibeIgtf: boolean,
  tasaIgtf: number,
): number {
  const { faltaBs, igtfBaseBs, documentoBs, recibidoBs } = coverage;
  if (!nextIsFx || !percibeIgtf || !(tasaIgtf > 0)) return faltaBs;
  if (modo === 'por_pago') return roundCents(faltaBs + multiplyToCents(faltaBs, tasaIgtf));
  if (!(faltaBs > 0)) return faltaBs;
  let r = faltaBs;
  for (let round = 0; round < MAX_ROUNDS; round++) {
    const base = Math.min(roundCents(igtfBaseBs + r), documentoBs);
    const owed = roundCents(documentoBs + multiplyToCents(base, tasaIgtf) - recibidoBs);
    if (r >= owed) break;
    r = owed;
  }
  return r;
}

const isCashCode = (code: string) => code.startsWith('EFECTIVO_');

function toCoveragePayment(p: CoverageSourcePayment, method: CoverageMethod | undefined): CoveragePayment {
  const currency = method
    ? method.currency || 'VES'
    : p.method === 'CREDITO_FAVOR' || p.isFx ? 'USD' : 'VES';
  const efectivo = method?.kind ? method.kind === 'efectivo' : isCashCode(p.method ?? '');
  const pago: CoveragePayment = {
    amountUSD: p.amountUSD, isFx: p.isFx, method: p.method ?? '', efectivo, enDolares: p.isFx || currency !== 'VES',
  };
  if (p.enteredBs != null) pago.enteredBs = p.enteredBs;
  if (p.terminalChargeBs != null) pago.terminalChargeBs = p.terminalChargeBs;
  if (p.granoUsd != null) pago.granoUsd = p.granoUsd;
  return pago;
}

/** Cart payments as the coverage reads them; methods as a list. */
export function toCoveragePayments(
  payments: readonly CoverageSourcePayment[],
  methods: readonly CoverageMethod[],
): CoveragePayment[] {
  const byCode = new Map(methods.map((m) => [m.code, m]));
  return payments.map((p) => toCoveragePayment(p, byCode.get(p.method)));
}

/** The same for the IGTF rules; methods as a list or a map keyed by code. */
export function toIgtfPayments(
  payments: readonly CoverageSourcePayment[],
  methods: readonly CoverageMethod[] | Readonly<Record<string, CoverageMethod>>,
): CoveragePayment[] {
  if (Array.isArray(methods)) return toCoveragePayments(payments, methods);
  const byCode = methods as Readonly<Record<string, CoverageMethod>>;
  return payments.map((p) => toCoveragePayment(p, Object.hasOwn(byCode, p.method) ? byCode[p.method] : undefined));
}
