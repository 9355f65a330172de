// A sale on credit leaves the customer a paper of the debt: the "COMPROBANTE DE DEUDA" slip
// on the receipt printer, and after a fiscal invoice its non-fiscal copy. Pure slip building
// here; the runner prints.
import { formatBs, formatShortDateTime, formatUsd } from '../model/formats';
import { roundCents } from '../model/money';
import type { ReportSlip } from '../receipts/slips';
import { isThermalInvoiceNumber } from '../receipts/numbers';
import type { Payment } from '../payments/payment';

export const CREDIT_METHOD = 'CREDITO';

/** The dollars of the sale left owing; 0 when it is not a sale on credit. */
export function creditDebtUsd(payments: readonly Payment[]): number {
  const debt = roundCents(payments.filter((p) => p.method === CREDIT_METHOD).reduce((sum, p) => sum + p.amountUSD, 0));
  return debt > 0.005 ? debt : 0;
}

export interface DebtSlipInput {
  customer: { name: string; doc: string } | null;
  documentNumber: string | null;
  provisionalNumber: string;
  totalUsd: number;
  debtUsd: number;
  rate: number | null;
  now: Date;
}

export function debtSlip(s: DebtSlipInput): ReportSlip {
  const documentRow = s.documentNumber
    ? { label: isThermalInvoiceNumber(s.documentNumber) ? 'Comprobante no fiscal' : 'Factura', value: `N° ${s.documentNumber}` }
    : { label: 'Referencia', value: s.provisionalNumber };
  return {
    title: 'COMPROBANTE DE DEUDA',
    subtitle: 'Venta a credito',
    rows: [
      { label: 'Cliente', value: s.customer?.name || 'Cliente' },
      ...(s.customer?.doc ? [{ label: 'Documento', value: s.customer.doc }] : []),
      { label: 'Fecha', value: formatShortDateTime(s.now) },
      documentRow,
      { label: 'Total de la venta', value: formatUsd(s.totalUsd) },
    ],
    secciones: [],
    highlight: {
      label: 'Queda debiendo',
      value: formatUsd(s.debtUsd),
      sub: s.rate && s.rate > 0 ? formatBs(roundCents(s.debtUsd * s.rate)) : null,
    },
    notes: ['Este comprobante no es una factura.', ...(s.documentNumber ? [] : ['Pendiente de emision de documento fiscal.'])],
  };
}

export const creditWithoutPaperText = (debtUsd: number) =>
  `Venta a crédito de ${formatUsd(debtUsd)} registrada. Si la ticketera no imprimió, el cliente se va sin comprobante de su deuda.`;
