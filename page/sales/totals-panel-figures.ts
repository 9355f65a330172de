// What the totals panel shows, pure: the target total with the units still to scan added,
// the tax rows, the remaining amount, and the font step of the big bolivar total.
import { formatBs, formatUsd } from '../model/formats';
import { roundCents } from '../model/money';
import { adjustedTotalBs, remainingBs } from '../payments/payment-shares';
import type { Payment } from '../payments/payment';
import type { CartTotals } from './cart-totals';

export interface TotalsRow {
  label: string;
  bs: string;
  usd: string;
}

export interface TotalsFigures {
  totalBs: string;
  totalUsd: string;
  /** "Incluye <n> unidad(es) por escanear", or null. */
  toScan: string | null;
  savings: string | null;
  rows: TotalsRow[];
  remainingBs: string;
  remainingUsd: string;
}

/** A VAT rate as the panel writes it: "16%", "12,50%". */
export function vatRateText(rate: number): string {
  const percent = Math.round(rate * 10000) / 100;
  return Number.isInteger(percent) ? `${percent}%` : `${percent.toFixed(2).replace('.', ',')}%`;
}

/** The big total's font: 40 px, 34 above 14 characters, 28 above 17; at most 32 on short screens. */
export function bigTotalFontPx(text: string, shortScreen: boolean): number {
  const step = text.length > 17 ? 28 : text.length > 14 ? 34 : 40;
  return shortScreen ? Math.min(step, 32) : step;
}

const add = (a: number | null, b: number | null | undefined): number | null => (a === null ? null : roundCents(a + (b ?? 0)));
const bsText = (bs: number | null): string => (bs === null ? 'Bs. —' : formatBs(bs));

export interface TotalsFiguresInput {
  totals: CartTotals;
  payments: readonly Payment[];
  returnMode: boolean;
  exchangeRate: number | null;
  displayTotalUsd?: number | null;
}

export function totalsFigures({ totals, payments, returnMode, exchangeRate, displayTotalUsd }: TotalsFiguresInput): TotalsFigures {
  // Outside a return, the units still to scan count in every figure.
  const scan = returnMode ? null : totals.porEscanear;
  const scanBs = scan?.bs ?? null;
  const targetUsd = roundCents((displayTotalUsd ?? totals.totalUSD) + (scan?.total ?? 0));
  const totalBs = add(totals.totalBs, scanBs?.total);
  const priceRate = totals.tasaDePrecios ?? exchangeRate;
  const usdOf = (bs: number | null): string => (bs !== null && priceRate && priceRate > 0 ? formatUsd(bs / priceRate) : '$—');

  const rows: TotalsRow[] = [];
  if (!returnMode) {
    const exempt = add(totals.exemptBs, scanBs?.exento);
    const base = add(totals.taxableBaseBs, scanBs?.base);
    const vat = add(totals.vatBs, scanBs?.iva);
    rows.push({ label: 'Exento (E):', bs: bsText(exempt), usd: formatUsd(totals.exemptUSD + (scan?.exento ?? 0)) });
    rows.push({ label: 'Base Imponible (G):', bs: bsText(base), usd: formatUsd(totals.taxableBaseUSD + (scan?.base ?? 0)) });
    const byRate: Record<string, number> = { ...(totals.taxableBaseByRateBs ?? {}) };
    for (const [key, extra] of Object.entries(scanBs?.basePorAlicuota ?? {})) byRate[key] = roundCents((byRate[key] ?? 0) + extra);
    const rates = Object.keys(byRate).map(Number).filter((r) => r > 0 && (byRate[String(r)] ?? 0) !== 0).sort((a, b) => b - a);
    if (rates.length > 1) {
      for (const r of rates) {
        const bs = byRate[String(r)] ?? 0;
        rows.push({ label: `   al ${vatRateText(r)}:`, bs: formatBs(bs), usd: usdOf(bs) });
      }
    }
    rows.push({
      label: rates.length === 0 ? 'IVA:' : `IVA (${rates.map(vatRateText).join(' + ')}):`,
      bs: bsText(vat), usd: formatUsd(totals.vatUSD + (scan?.iva ?? 0)),
    });
    if (totals.percibeIgtf) {
      rows.push({ label: `IGTF (${vatRateText(totals.igtfRate)} Divisas):`, bs: bsText(totals.igtfBs ?? 0), usd: formatUsd(totals.igtfUSD) });
    }
  }

  const paidUsd = payments.reduce((s, p) => s + p.amountUSD, 0);
  const remainingUsd = returnMode
    ? Math.max(0, roundCents(targetUsd - paidUsd))
    : roundCents(totals.remainingUSD + (scan?.total ?? 0));
  const rate = exchangeRate;
  const owedBs = remainingBs(payments, adjustedTotalBs(totalBs, targetUsd, targetUsd, rate), rate);
  const remaining = owedBs !== null ? formatBs(owedBs) : rate && rate > 0 ? formatBs(roundCents(remainingUsd * rate)) : 'Bs. —';

  const units = scan?.unidades ?? 0;
  const savingsBs = priceRate && priceRate > 0 ? roundCents(totals.savingsUSD * priceRate) : null;
  return {
    totalBs: bsText(totalBs),
    totalUsd: formatUsd(targetUsd),
    toScan: !returnMode && units > 0 ? `Incluye ${units} ${units === 1 ? 'unidad' : 'unidades'} por escanear` : null,
    savings: !returnMode && totals.savingsUSD > 0.004
      ? `¡Ahorro: ${savingsBs !== null ? `${formatBs(savingsBs)} · ` : ''}${formatUsd(totals.savingsUSD)}!`
      : null,
    rows,
    remainingBs: remaining,
    remainingUsd: formatUsd(remainingUsd),
  };
}
