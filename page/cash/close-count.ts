// The till close's count as figures: which currency each method key counts in, the keys
// the cashier declares beside the cash, what was expected and the difference per method,
// the bills against the drawer's record, and the close request. Pure: no reads, no React.
import { formatBs, formatBsNumber, formatUsd } from '../model/formats';
import { roundCents, roundUsd4 } from '../model/money';
import { countDifferences, countOf, currencySymbol, sumDenoms, toDenominationList, USD_DENOMS, EUR_DENOMS, type BillCounts, type DenominationCount } from './denominations';
import { expectedLinesByMethod, parseCardMethodKey, paymentMethodLabel, type MethodForCount, type MethodTotal } from './offline-x-report';

/** A difference within these is "cuadrado": half a cent for dollars and euros, a cent for bolivars. */
export const TOLERANCE_FOREIGN = 0.005;
export const TOLERANCE_BS = 0.01;

export type MethodCurrency = 'USD' | 'EUR' | 'VES';

export interface CountMethod extends MethodForCount {
  currency?: string | null;
}

const CASH_CODES = new Set(['EFECTIVO_USD', 'EFECTIVO_EUR', 'EFECTIVO_BS']);
const NOT_MONEY = new Set(['CREDITO', 'CREDITO_FAVOR']);

/**
 * The currency of the method in the key (a card key counts in its base code's). An unknown
 * code: "EFECTIVO_EUR" is euros; "EFECTIVO_USD" and "ZELLE" dollars; anything else bolivars.
 */
export function methodCurrency(key: string, methods: readonly CountMethod[]): MethodCurrency {
  const code = parseCardMethodKey(key).metodo;
  const method = methods.find((m) => m.code === code);
  if (method) {
    const c = (method.currency ?? '').trim().toUpperCase();
    return c === 'USD' ? 'USD' : c === 'EUR' ? 'EUR' : 'VES';
  }
  if (code === 'EFECTIVO_EUR') return 'EUR';
  return code === 'EFECTIVO_USD' || code === 'ZELLE' ? 'USD' : 'VES';
}

export const currencyPrefix = (c: MethodCurrency): string => (c === 'USD' ? '$' : c === 'EUR' ? '€' : 'Bs.');

/**
 * The keys declared under "Otros métodos": the card keys as the X report orders them, every
 * other method by its order, then any further key of the report alphabetically; never the
 * cash codes nor the credits, which are no money in the drawer.
 */
export function otherMethodKeys(methods: readonly CountMethod[], byMethod: Readonly<Record<string, MethodTotal>>): string[] {
  const keys = expectedLinesByMethod(methods, byMethod);
  const seen = new Set(keys);
  const add = (key: string) => {
    if (seen.has(key) || CASH_CODES.has(key) || NOT_MONEY.has(key)) return;
    seen.add(key);
    keys.push(key);
  };
  for (const m of [...methods].sort((a, b) => a.sortOrder - b.sortOrder)) {
    if (m.kind !== 'punto_venta' && m.kind !== 'tarjeta') add(m.code);
  }
  for (const key of Object.keys(byMethod).sort()) add(key);
  return keys.filter((k) => !CASH_CODES.has(k) && !NOT_MONEY.has(k));
}

/** What the report expects for a key: bolivars to the cent for bolivar methods, else dollars to 4 decimals. */
export function expectedForKey(key: string, methods: readonly CountMethod[], byMethod: Readonly<Record<string, MethodTotal>>): number {
  const total = byMethod[key];
  if (methodCurrency(key, methods) === 'VES') return roundCents(total?.totalBs ?? 0);
  return roundUsd4(total?.totalUsd ?? 0);
}

/** A typed amount ("12,50" or "12.50"); unreadable or empty is 0. */
export function typedAmount(text: string | null | undefined): number {
  const t = (text ?? '').trim().replace(/\s+/g, '');
  if (!t) return 0;
  const normal = t.includes(',') ? t.replace(/\./g, '').replace(',', '.') : t;
  const n = Number(normal);
  return Number.isFinite(n) ? n : 0;
}

/** The euros counted in dollars (euros x euro rate / dollar rate, to the cent); null without both rates. */
export function eurosInDollars(euros: number, eurRate: number | null | undefined, usdRate: number | null | undefined): number | null {
  if (!(typeof eurRate === 'number' && eurRate > 0) || !(typeof usdRate === 'number' && usdRate > 0)) return null;
  return roundCents((euros * eurRate) / usdRate);
}

export interface CountInput {
  usdCounts: BillCounts;
  /** Counted only when euros count in this shift. */
  eurCounts: BillCounts | null;
  bsDeclared: string;
  /** The other methods' declared amounts as typed, by key. */
  others: Readonly<Record<string, string>>;
  eurRate: number | null;
  usdRate: number | null;
}

export interface CountedCash {
  usd: number;
  eur: number;
  /** The euros in dollars; null without rates. */
  eurInUsd: number | null;
  bs: number;
}

export function countedCash(c: CountInput): CountedCash {
  const eur = c.eurCounts ? sumDenoms(EUR_DENOMS, c.eurCounts) : 0;
  return {
    usd: sumDenoms(USD_DENOMS, c.usdCounts),
    eur,
    eurInUsd: c.eurCounts ? eurosInDollars(eur, c.eurRate, c.usdRate) : null,
    bs: roundCents(typedAmount(c.bsDeclared)),
  };
}

export type LineStatus = 'cuadrado' | 'faltante' | 'sobrante' | 'sin-tasa';

export interface ComparisonLine {
  key: string;
  label: string;
  currency: MethodCurrency;
  expected: number;
  /** Null: it cannot be compared (euros without a euro rate). */
  declared: number | null;
  /** As shown: the euros, " ≈ " and their dollars for the euro line. */
  declaredText: string;
  expectedText: string;
  difference: number | null;
  status: LineStatus;
  /** "Efectivo (Bs): 0.02 · sobrante". */
  text: string;
}

export interface ReportForCount {
  totals: { expectedUsd: number; expectedBs: number };
  byMethod: Readonly<Record<string, MethodTotal>>;
}

const amountText = (currency: MethodCurrency, n: number): string =>
  currency === 'VES' ? formatBs(n) : currency === 'EUR' ? `€ ${formatBsNumber(n)}` : formatUsd(n);

function line(key: string, label: string, currency: MethodCurrency, expected: number, declared: number | null, declaredText?: string): ComparisonLine {
  const bolivars = currency === 'VES';
  // Rounded first: 100.01 - 100.00 is 0.010000000000005 in binary, which must still square.
  const difference = declared === null ? null : bolivars ? roundCents(declared - expected) : roundUsd4(declared - expected);
  const tolerance = bolivars ? TOLERANCE_BS : TOLERANCE_FOREIGN;
  const status: LineStatus = difference === null ? 'sin-tasa'
    : Math.abs(difference) <= tolerance ? 'cuadrado' : difference < 0 ? 'faltante' : 'sobrante';
  const shownCurrency = key === 'EFECTIVO_EUR' ? 'USD' : currency;
  return {
    key, label, currency, expected, declared, difference, status,
    expectedText: amountText(shownCurrency, expected),
    declaredText: declaredText ?? (declared === null ? '—' : amountText(shownCurrency, declared)),
    text: difference === null
      ? `${label}: no se pudo calcular (falta tasa €)`
      : `${label}: ${difference.toFixed(bolivars ? 2 : 4)} · ${status}`,
  };
}

export const methodLabelOf = (key: string, methods: readonly CountMethod[]): string => {
  const { metodo, tipo } = parseCardMethodKey(key);
  const base = paymentMethodLabel(metodo, methods.find((m) => m.code === metodo)?.label);
  return tipo === 'credito' ? `${base} · Crédito` : tipo === 'debito' ? `${base} · Débito` : base;
};

/** Expected and declared per method, in the order the dialog and the slip show them. */
export function comparisonLines(report: ReportForCount, methods: readonly CountMethod[], counted: CountedCash, others: Readonly<Record<string, string>>, otherKeys: readonly string[]): ComparisonLine[] {
  const lines = [line('EFECTIVO_USD', methodLabelOf('EFECTIVO_USD', methods), 'USD', roundUsd4(report.totals.expectedUsd), counted.usd)];
  const eur = report.byMethod.EFECTIVO_EUR;
  if (eur) {
    const declaredText = counted.eurInUsd === null
      ? `€ ${formatBsNumber(counted.eur)}`
      : `€ ${formatBsNumber(counted.eur)} ≈ ${formatUsd(counted.eurInUsd)}`;
    lines.push(line('EFECTIVO_EUR', methodLabelOf('EFECTIVO_EUR', methods), 'EUR', roundUsd4(eur.totalUsd), counted.eurInUsd, declaredText));
  }
  lines.push(line('EFECTIVO_BS', methodLabelOf('EFECTIVO_BS', methods), 'VES', roundCents(report.totals.expectedBs), counted.bs));
  for (const key of otherKeys) {
    lines.push(line(key, methodLabelOf(key, methods), methodCurrency(key, methods), expectedForKey(key, methods, report.byMethod), roundCents(typedAmount(others[key]))));
  }
  return lines;
}

export const anyOff = (lines: readonly ComparisonLine[]): boolean => lines.some((l) => l.status === 'faltante' || l.status === 'sobrante');

/** Method key to declared amount; the euros only when they could be converted. */
export function declaredByMethod(counted: CountedCash, others: Readonly<Record<string, string>>, otherKeys: readonly string[]): Record<string, number> {
  const declared: Record<string, number> = { EFECTIVO_USD: counted.usd, EFECTIVO_BS: counted.bs };
  if (counted.eurInUsd !== null) declared.EFECTIVO_EUR = counted.eurInUsd;
  for (const key of otherKeys) declared[key] = roundCents(typedAmount(others[key]));
  return declared;
}

export function cashDenominations(usdCounts: BillCounts, eurCounts: BillCounts | null): DenominationCount[] {
  return [...toDenominationList('USD', usdCounts), ...(eurCounts ? toDenominationList('EUR', eurCounts) : [])];
}

export interface CloseRequest {
  cashierUserId: string;
  closingDeclaredUsd: number;
  closingDeclaredBs: number;
  declaredByMethod: Record<string, number>;
  cashDenominations?: DenominationCount[];
  notes?: string;
  clientClosedAt: string;
  authorizedByUserId: string;
  authorizedAt: string;
}

export function buildCloseRequest(r: {
  cashierUserId: string; counted: CountedCash; usdCounts: BillCounts; eurCounts: BillCounts | null;
  others: Readonly<Record<string, string>>; otherKeys: readonly string[]; notes: string; authorizedBy: string; at: Date;
}): CloseRequest {
  const denominations = cashDenominations(r.usdCounts, r.eurCounts);
  const notes = r.notes.trim();
  return {
    cashierUserId: r.cashierUserId,
    closingDeclaredUsd: r.counted.usd,
    closingDeclaredBs: r.counted.bs,
    declaredByMethod: declaredByMethod(r.counted, r.others, r.otherKeys),
    ...(denominations.length > 0 ? { cashDenominations: denominations } : {}),
    ...(notes ? { notes } : {}),
    clientClosedAt: r.at.toISOString(),
    authorizedByUserId: r.authorizedBy,
    authorizedAt: r.at.toISOString(),
  };
}

/** The bills counted against the drawer's record, per currency: null when neither exists. */
export function billCountNotice(currencies: readonly { currency: 'USD' | 'EUR'; counted: BillCounts; stock: BillCounts }[]): { coincide: boolean; lines: string[] } | null {
  const any = currencies.some((c) => Object.keys(c.counted).some((d) => countOf(c.counted, Number(d)) > 0)
    || Object.keys(c.stock).some((d) => countOf(c.stock, Number(d)) > 0));
  if (!any) return null;
  const lines = currencies.flatMap((c) => countDifferences(c.currency, c.counted, c.stock).map((d) =>
    `${currencySymbol(c.currency)}${d.denomination}: contó ${d.contado}, esperaba ${d.esperado} (${d.dif > 0 ? '+' : ''}${d.dif})`));
  return { coincide: lines.length === 0, lines };
}

export const BILLETES_COINCIDEN = 'El desglose por billete coincide con lo que el sistema tenía registrado.';
export const BILLETES_NO_COINCIDEN = 'Los billetes no son los que el sistema esperaba';
export const BILLETES_NOTA =
  'Esto no es plata que falte: si los totales cuadran, el dinero está. Significa que el inventario de billetes se desfasó durante el turno, y es de ahí que el vuelto decide qué puede dar. Puede cerrar igual, pero conviene anotarlo.';
export const HAY_DESCUADRE =
  'Hay descuadre en uno o más métodos. Para cerrar se requiere autorización de un supervisor que realice el cuadre.';
