// Payment coverage against an exact oracle: random bolivar documents paid by 1 to 5
// payments of every kind (bolivar cash, mobile payment, card charges, dollar cash,
// Zelle, euro cash and transfers with their grain, store credit in dollars), rates with
// 8 decimals, IGTF from 1.5 to 3 %, perception on and off, in both modes, through the
// page's computePaymentCoverage, remainingWithIgtf and amountToCoverWithIgtf, each
// figure compared to the cent with oracle.ts. Prints mismatches and the time per case.
import { performance } from 'node:perf_hooks';
import { prng } from '../../tools/prng';
import {
  amountToCoverWithIgtf, computePaymentCoverage, remainingWithIgtf, type CoveragePayment, type PaymentCoverage,
} from '../../page/payments/igtf-coverage';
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
process.exitCode = total ? 1 : 0;
