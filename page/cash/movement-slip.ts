// The paper a cash deposit or payout leaves on the receipt printer: what moved, by whom
// to whom (two signature lines), and each dollar bill by its serial. Pure: no printing.
import { formatUsd } from '../model/formats';
import { formatReceiptBs, formatReceiptDate, formatReceiptTime } from '../receipts/numbers';
import type { ReportSlip } from '../receipts/slips';
import type { MovementCurrency, MovementType } from './movement-rules';

export interface MovementSlipInput {
  type: MovementType;
  currency: MovementCurrency;
  numero: string;
  terminal: { code: string; name: string | null } | null;
  at: Date;
  reason: string;
  /** Unsigned: bolivars typed, or the dollars the bills add up to. */
  amount: number;
  /** The dollar bills that entered or left; none for bolivars. */
  bills: readonly { denomination: number; serial?: string | null }[];
}

export function cashMovementSlip(m: MovementSlipInput): ReportSlip {
  const deposit = m.type === 'deposit';
  const code = m.terminal?.code ?? '';
  const name = m.terminal?.name?.trim() ?? '';
  const bills = [...m.bills].sort((a, b) => b.denomination - a.denomination);
  return {
    title: deposit ? 'CARGA DE EFECTIVO' : 'RETIRO DE EFECTIVO',
    rows: [
      { label: 'N°', value: m.numero },
      { label: 'Caja', value: name && name !== code ? `${code} · ${name}` : code },
      { label: 'Fecha', value: `${formatReceiptDate(m.at)} ${formatReceiptTime(m.at)}` },
      { label: 'Forma', value: m.currency === 'usd' ? 'Efectivo en dólares' : 'Efectivo en bolívares' },
      { label: 'Motivo', value: m.reason.trim() },
    ],
    secciones: bills.length === 0 ? [] : [{
      titulo: 'BILLETES',
      rows: bills.map((b) => ({ label: `$${b.denomination}  Serial ${b.serial?.trim() || 's/serial'}`, value: '' })),
    }],
    highlight: bills.length > 0 ? null : {
      label: deposit ? 'Ingresa a la gaveta' : 'Sale de la gaveta',
      value: m.currency === 'usd' ? formatUsd(m.amount) : formatReceiptBs(m.amount),
    },
    notes: ['Entrega: ______________________', 'Recibe:  ______________________'],
  };
}
