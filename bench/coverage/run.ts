// Payment coverage against an exact oracle: random bolivar documents paid by 1 to 5
// payments of every kind (bolivar cash, mobile payment, card charges, dollar cash,
// Zelle, euro cash and transfers with their grain, store credit in dollars), rates with
// 8 decimals, IGTF from 1.5 to 3 %, perception on and off, in both modes, through the
// page's computePaymentCoverage, remainingWithIgtf and amountToCoverWithIgtf, each
// figure compared to the cent with oracle.ts; then random carts through computeCartTotals
// against cart-oracle.ts. Prints mismatches and the time per case and per cart.
import { performance } from 'node:perf_hooks';
import { prng } from '../../tools/prng';
import {
  amountToCoverWithIgtf, computePaymentCoverage, remainingWithIgtf, toIgtfPayments, type CoverageMethod, type CoveragePayment,
  type PaymentCoverage,
} from '../../page/payments/igtf-coverage';
import { computeCartTotals } from '../../page/sales/cart-totals';
import type { CartLine, ReturnMode } from '../../page/sales/cart-state';
import type { Payment } from '../../page/payments/payment';
import { oracleCart, tiesSeen, type OracleCart } from './cart-oracle';
import { oracleDocumento, oraclePorPago, type OracleAnswer, type OracleCase } from './oracle';

const CASES = Number(process.env.BENCH_CASES ?? 100_000);
const SEED = Number(process.env.BENCH_SEED ?? 20261217);
const SHOW = 5;

type Case = OracleCase & { pagos: (CoveragePayment & OracleCase['pagos'][number])[] };

const random = prng(SEED);
const between = (lo: number, hi: number) => lo + random() * (hi - lo);
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
const places = (x: number, p: number) => Math.round(x * 10 ** p) / 10 ** p;

const KINDS = ['EFECTIVO_BS', 'PAGO_MOVIL', 'DEBITO', 'EFECTIVO_USD', 'ZELLE', 'EFECTIVO_EUR', 'TRANSFERENCIA_EUR', 'CREDITO_FAVOR'] as const;

/** One payment of `kind` worth about `bs` bolivars. */
function payment(kind: (typeof KINDS)[number], bs: number, rate: number, euroRatio: number): Case['pagos'][number] {
  const usd = bs / rate;
  switch (kind) {
    case 'EFECTIVO_BS':
      return { method: kind, amountUSD: places(usd, 4), isFx: false, efectivo: true, enDolares: false, enteredBs: places(bs, 2) };
    case 'PAGO_MOVIL':
      return { method: kind, amountUSD: places(usd, 4), isFx: false, efectivo: false, enDolares: false, enteredBs: places(bs, 2) };
    case 'DEBITO':
      return { method: kind, amountUSD: places(usd, 4), isFx: false, efectivo: false, enDolares: false, terminalChargeBs: places(bs, 2) };
    case 'EFECTIVO_USD':
      return { method: kind, amountUSD: random() < 0.5 ? Math.ceil(usd) : places(usd, 2), isFx: true, efectivo: true, enDolares: true };
    case 'ZELLE':
      return { method: kind, amountUSD: Math.ceil(usd * 100) / 100, isFx: true, efectivo: false, enDolares: true };
    case 'EFECTIVO_EUR':
    case 'TRANSFERENCIA_EUR': {
      const euros = Math.ceil((usd / euroRatio) * 100) / 100;
      return {
        method: kind, amountUSD: places(euros * euroRatio, 4), isFx: true, efectivo: kind === 'EFECTIVO_EUR', enDolares: true,
        granoUsd: places(0.01 * euroRatio, 4),
      };
    }
    case 'CREDITO_FAVOR':
      return { method: kind, amountUSD: places(usd, 2), isFx: false, efectivo: false, enDolares: true };
  }
}

function randomCase(): Case {
  const tasa = places(between(30, 700), 8);
  // Half the cases at the usual 3 %, whose halves of a cent are frequent; the rest anywhere from 1.5 to 3 %.
  const tasaIgtf = random() < 0.5 ? 0.03 : places(between(0.015, 0.03), 4);
  const documentoBs = random() < 0.05 ? pick([0, 0.01, 5.5, 50]) : places(between(0.01, 20_000), 2);
  const euroRatio = between(1.02, 1.18);
  const count = 1 + Math.floor(random() * 5);
  const pagos: Case['pagos'] = [];
  let paid = 0;
  for (let i = 0; i < count; i++) {
    const last = i === count - 1;
    // The last payment often brings about the rest (with its IGTF): the cases where rounding, change and overpayment meet.
    const rest = Math.max(0.01, documentoBs * (1 + tasaIgtf) - paid);
    const bs = last && random() < 0.7 ? rest * between(0.995, 1.02) : Math.max(0.01, (documentoBs / count) * between(0.2, 1.4));
    const p = payment(pick(KINDS), bs, tasa, euroRatio);
    paid += bs;
    pagos.push(p);
  }
  return { documentoBs, pagos, tasa, percibeIgtf: random() < 0.8, tasaIgtf };
}

const FIELDS = ['faltaBs', 'igtfBaseBs', 'igtfBs', 'totalBs', 'recibidoBs', 'vueltoBs', 'redondeoBs', 'sePasaBs', 'nextForeignBs'] as const;
const cents = (bs: number): bigint => BigInt(Math.round(bs * 100));

function figures(coverage: PaymentCoverage, next: number): Record<(typeof FIELDS)[number], bigint> {
  return {
    faltaBs: cents(coverage.faltaBs), igtfBaseBs: cents(coverage.igtfBaseBs), igtfBs: cents(coverage.igtfBs),
    totalBs: cents(coverage.totalBs), recibidoBs: cents(coverage.recibidoBs), vueltoBs: cents(coverage.vueltoBs),
    redondeoBs: cents(coverage.redondeoBs), sePasaBs: cents(coverage.sePasaBs), nextForeignBs: cents(next),
  };
}

const cases = Array.from({ length: CASES }, randomCase);
const mismatches = new Map<string, number>();
const shown: string[] = [];
let elapsed = 0;
let cubiertos = 0;

for (const c of cases) {
  const started = performance.now();
  const documento = computePaymentCoverage(c.documentoBs, 'documento', c.pagos, c.tasa, c.percibeIgtf, c.tasaIgtf);
  const nextDocumento = amountToCoverWithIgtf(documento, true, 'documento', c.percibeIgtf, c.tasaIgtf);
  const remaining = remainingWithIgtf(c.documentoBs, c.pagos, c.tasa, c.percibeIgtf, c.tasaIgtf);
  const porPago = computePaymentCoverage(c.documentoBs, 'por_pago', c.pagos, c.tasa, c.percibeIgtf, c.tasaIgtf);
  const nextPorPago = amountToCoverWithIgtf(porPago, true, 'por_pago', c.percibeIgtf, c.tasaIgtf);
  elapsed += performance.now() - started;
  if (documento.cubierto) cubiertos += 1;

  const checks: [string, Record<string, bigint>, OracleAnswer][] = [
    ['documento', figures(documento, nextDocumento), oracleDocumento(c)],
    ['por_pago', figures(porPago, nextPorPago), oraclePorPago(c)],
  ];
  const remainingWanted = checks[0]![2].faltaBs > 0n ? checks[0]![2].nextForeignBs : 0n;
  const found: string[] = [];
  if (cents(remaining) !== remainingWanted) found.push(`documento.remaining ${cents(remaining)} vs ${remainingWanted}`);
  for (const [mode, page, oracle] of checks) {
    for (const field of FIELDS) if (page[field] !== oracle[field]) found.push(`${mode}.${field} ${page[field]} vs ${oracle[field]}`);
  }
  for (const f of found) {
    const key = f.split(' ')[0]!;
    mismatches.set(key, (mismatches.get(key) ?? 0) + 1);
  }
  if (found.length && shown.length < SHOW) shown.push(`${JSON.stringify(c)}\n    ${found.join('\n    ')}`);
}

const total = [...mismatches.values()].reduce((a, b) => a + b, 0);
console.log(`Cobertura de pagos contra el oráculo exacto: ${CASES} casos (semilla ${SEED}), ${cubiertos} cubiertos en "documento".`);
console.log(`Discrepancias: ${total}${total ? ` (${[...mismatches].map(([k, n]) => `${k} ${n}`).join(', ')})` : ''}`);
for (const s of shown) console.log(`  ${s}`);
console.log(`Tiempo por caso (dos modos, lo que falta y el próximo pago en divisa): ${((elapsed / CASES) * 1000).toFixed(1)} µs`);

// Carts: random lines at 16 %, 8 % and exempt with discounts, through computeCartTotals.
const VAT_RATES = [0.16, 0.08, 0] as const;
const DISCOUNTS = [0.05, 0.1, 0.125, 0.15, 0.2, 0.3] as const;
const METHODS: CoverageMethod[] = [
  { code: 'EFECTIVO_BS', currency: 'VES', kind: 'efectivo' }, { code: 'PAGO_MOVIL', currency: 'VES', kind: 'transferencia' },
  { code: 'DEBITO', currency: 'VES', kind: 'tarjeta' }, { code: 'EFECTIVO_USD', currency: 'USD', kind: 'efectivo' },
  { code: 'ZELLE', currency: 'USD', kind: 'transferencia' }, { code: 'EFECTIVO_EUR', currency: 'EUR', kind: 'efectivo' },
  { code: 'TRANSFERENCIA_EUR', currency: 'EUR', kind: 'transferencia' }, { code: 'CREDITO_FAVOR', currency: 'USD', kind: 'credito' },
];

interface Cart extends OracleCart { pagos: Case['pagos']; cartLines: CartLine[]; payments: Payment[] }

function randomLine(index: number): CartLine {
  const quantity = random() < 0.85 ? 1 + Math.floor(random() * 5) : places(between(0.1, 3), pick([1, 2, 3]));
  return {
    productId: `p${index}`, sku: `S${index}`, name: 'Producto', shortName: null, presentation: 'Unidad',
    unitPrice: places(between(0.1, 60), 2), vatRate: pick(VAT_RATES), promoDiscount: 0,
    discount: random() < 0.5 ? 0 : pick(DISCOUNTS), quantity, scanRequired: false, decimales: Number.isInteger(quantity) ? 0 : 3,
    targetQuantity: null, targetLocked: false, requiresRx: false, isControlled: false,
  };
}

function randomCart(): Cart {
  const tasa = places(between(30, 700), 8);
  const tasaIgtf = random() < 0.5 ? 0.03 : places(between(0.015, 0.03), 4);
  const cartLines = Array.from({ length: 1 + Math.floor(random() * 10) }, (_, i) => randomLine(i));
  const documentoBs = cartLines.reduce((s, l) => s + l.unitPrice * l.quantity * (1 - l.discount), 0) * tasa;
  const euroRatio = between(1.02, 1.18);
  const count = 1 + Math.floor(random() * 5);
  const pagos: Case['pagos'] = [];
  let paid = 0;
  for (let i = 0; i < count; i++) {
    const rest = Math.max(0.01, documentoBs * (1 + tasaIgtf) - paid);
    const bs = i === count - 1 && random() < 0.7 ? rest * between(0.995, 1.02) : Math.max(0.01, (documentoBs / count) * between(0.2, 1.4));
    pagos.push(payment(pick(KINDS), bs, tasa, euroRatio));
    paid += bs;
  }
  const payments: Payment[] = pagos.map((p: Case['pagos'][number], i) => ({
    id: i + 1, method: p.method, methodLabel: p.method, amountUSD: p.amountUSD, isFx: p.isFx, details: '',
    ...(p.enteredBs !== undefined ? { enteredBs: p.enteredBs } : {}),
    ...(p.terminalChargeBs !== undefined ? { terminalChargeBs: p.terminalChargeBs } : {}),
    ...(p.granoUsd !== undefined ? { granoUsd: p.granoUsd } : {}),
  }));
  return { lines: cartLines, cartLines, pagos, payments, tasa, percibeIgtf: random() < 0.8, tasaIgtf };
}

const CART_FIELDS = [
  'exemptUSD', 'taxableBaseUSD', 'vatUSD', 'subtotalUSD', 'savingsUSD', 'exemptBs', 'taxableBaseBs', 'vatBs', 'subtotalBs',
  'igtfBaseBs', 'igtfBs', 'totalBs', 'faltaBs', 'changeBs', 'redondeoBs', 'sePasaBs', 'igtfUSD', 'totalUSD', 'remainingUSD', 'changeUSD',
] as const;
const scaled4 = (x: number): bigint => BigInt(Math.round(x * 10_000));
const noReturn: ReturnMode = { active: false, invoiceId: null };

const carts = Array.from({ length: CASES }, randomCart);
const cartMismatches = new Map<string, number>();
const cartShown: string[] = [];
let cartElapsed = 0;
for (const c of carts) {
  const started = performance.now();
  const t = computeCartTotals(
    { lines: c.cartLines, payments: c.payments, returnMode: noReturn },
    { rate: c.tasa, paymentMethods: METHODS, percibeIgtf: c.percibeIgtf, tasaReposicion: null, igtfRate: c.tasaIgtf },
  );
  const documento = computePaymentCoverage(t.subtotalBs ?? 0, 'documento', toIgtfPayments(c.payments, METHODS), c.tasa, c.percibeIgtf, c.tasaIgtf);
  cartElapsed += performance.now() - started;
  const o = oracleCart(c);
  const found: string[] = [];
  for (const field of CART_FIELDS) {
    const page = cents(Number(t[field] ?? 0));
    if (page !== o[field]) found.push(`${field} ${page} vs ${o[field]}`);
  }
  if (scaled4(t.itemCount) !== o.itemCount) found.push(`itemCount ${scaled4(t.itemCount)} vs ${o.itemCount}`);
  if (scaled4(t.paidUSD) !== o.paidUSD) found.push(`paidUSD ${scaled4(t.paidUSD)} vs ${o.paidUSD}`);
  const byRate = Object.entries(t.taxableBaseByRateBs ?? {}).map(([k, v]) => `${k}:${cents(v)}`).sort().join(' ');
  const wanted = [...o.taxableBaseByRateBs].map(([k, v]) => `${k}:${v}`).sort().join(' ');
  if (byRate !== wanted) found.push(`taxableBaseByRateBs ${byRate} vs ${wanted}`);
  // The coverage of the cart's document agrees with the account the totals carry.
  if (cents(documento.faltaBs) !== o.faltaBs) found.push(`coverage.faltaBs ${cents(documento.faltaBs)} vs ${o.faltaBs}`);
  if (cents(documento.igtfBs) !== o.igtfBs) found.push(`coverage.igtfBs ${cents(documento.igtfBs)} vs ${o.igtfBs}`);
  for (const f of found) {
    const key = f.split(' ')[0]!;
    cartMismatches.set(key, (cartMismatches.get(key) ?? 0) + 1);
  }
  if (found.length && cartShown.length < SHOW) {
    const { cartLines: _lines, payments: _payments, ...shown } = c;
    cartShown.push(`${JSON.stringify(shown)}\n    ${found.join('\n    ')}`);
  }
}

const cartTotal = [...cartMismatches.values()].reduce((a, b) => a + b, 0);
const halves = tiesSeen();
console.log(`Totales del carrito contra el oráculo exacto: ${CASES} carritos.`);
console.log(`Medios céntimos exactos: ${halves.ties}, decididos por el double de la regla (${halves.down} hacia abajo).`);
console.log(`Discrepancias: ${cartTotal}${cartTotal ? ` (${[...cartMismatches].map(([k, n]) => `${k} ${n}`).join(', ')})` : ''}`);
for (const s of cartShown) console.log(`  ${s}`);
console.log(`Tiempo por carrito (totales y cobertura): ${((cartElapsed / CASES) * 1000).toFixed(1)} µs`);
process.exitCode = total || cartTotal ? 1 : 0;
