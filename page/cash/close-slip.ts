// The paper a till close leaves on the receipt printer: expected against declared per
// method, the foreign bills' destinations, what was sold, the cash declared and the
// cashier's signature line. Pure: no printing.
import { formatBsNumber, formatUsd } from '../model/formats';
import { formatReceiptBs, formatReceiptDate, formatReceiptTime } from '../receipts/numbers';
import type { ReportSlip } from '../receipts/slips';
import type { ComparisonLine } from './close-count';
import { amountsText } from './denominations';
import { cashReportSalesLines, type SalesSummary } from './offline-x-report';

export interface CloseSlipInput {
  cashierName: string;
  at: Date;
  openingUsd: number;
  openingBs: number;
  lines: readonly ComparisonLine[];
  /** Per currency, the float and the safe; null without foreign bills. */
  billTotals: { fondo: Record<'USD' | 'EUR', number>; cajaFuerte: Record<'USD' | 'EUR', number> } | null;
  loVendido?: SalesSummary | null;
  declaredUsd: number;
  declaredBs: number;
  descuadre: boolean;
  note: string;
}

export function closeSlip(s: CloseSlipInput): ReportSlip {
  const note = s.note.trim();
  return {
    title: 'CIERRE DE CAJA',
    subtitle: `${s.cashierName} · ${formatReceiptDate(s.at)} ${formatReceiptTime(s.at)}`,
    rows: [
      { label: 'Apertura USD', value: formatUsd(s.openingUsd) },
      { label: 'Apertura Bs', value: formatReceiptBs(s.openingBs) },
      ...s.lines.map((l) => ({ label: l.label, value: `${l.expectedText} / ${l.declaredText}` })),
      ...(s.billTotals ? [
        { label: 'Divisa que queda de fondo', value: amountsText(s.billTotals.fondo) || '0' },
        { label: 'Divisa a la caja fuerte', value: amountsText(s.billTotals.cajaFuerte) || '0' },
      ] : []),
    ],
    secciones: s.loVendido ? [{ titulo: 'LO VENDIDO EN EL TURNO', rows: cashReportSalesLines(s.loVendido) }] : [],
    highlight: { label: 'Declarado en efectivo', value: formatUsd(s.declaredUsd), sub: `Bs. ${formatBsNumber(s.declaredBs)}` },
    notes: [
      'Cada renglon: esperado / declarado.',
      ...(s.descuadre ? ['CIERRE CON DESCUADRE. Autorizado por supervisor.'] : []),
      ...(note ? [`Nota: ${note}`] : []),
      'Firma del cajero: ______________________',
    ],
  };
}
