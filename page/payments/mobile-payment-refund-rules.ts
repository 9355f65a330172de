// The rules of the refund by mobile payment in a return: what stops it, the attempt's
// fingerprint (a resend after no answer carries the same client UUID), and the texts of
// the refund's payment line and of its outcomes. Pure.
import { exactCents } from '../model/money';
import { formatBs } from '../model/formats';
import { bankCode } from './banks';
import { isDocument, isPhone, isReference, readBsAmount } from './bank-fields';

export interface RefundFields {
  reference: string;
  phone: string;
  doc: string;
  bank: string;
  amount: string;
}

export type RefundMode = 'proveedor' | 'manual';

export function refundProblem(f: RefundFields, remainingBs: number | null, modo: RefundMode): string | null {
  const amount = readBsAmount(f.amount);
  if (!(amount > 0)) return 'Falta el «Monto en Bs».';
  // Half a cent of tolerance: the same figure in cents passes, one cent more does not.
  if (remainingBs != null && exactCents(amount) > exactCents(remainingBs)) {
    return `Falta reembolsar ${formatBs(remainingBs)}: no se reembolsa más que eso.`;
  }
  if (!isPhone(f.phone)) return 'El «Teléfono del cliente» son 11 dígitos: 04…';
  if (!isDocument(f.doc)) return 'La «Cédula del cliente»: letra y números.';
  if (modo === 'manual' && !isReference(f.reference)) return 'La «Referencia» de lo que transfirió la farmacia son de 8 a 12 dígitos.';
  return null;
}

/** Same customer, bank and amount: the same refund attempt. */
export const refundFingerprint = (f: RefundFields): string =>
  JSON.stringify({ banco: bankCode(f.bank), documento: f.doc, monto: readBsAmount(f.amount), telefono: f.phone });

export const sentRefundDetails = (amountBs: number, f: RefundFields, bankReference: string | null | undefined): string =>
  `${formatBs(amountBs)} | Reembolso por SiTef${bankReference ? ` | Ref: ${bankReference}` : ''} | Bco: ${bankCode(f.bank)} | Tel: ${f.phone} | CI: ${f.doc}`;

export const manualRefundDetails = (amountBs: number, f: RefundFields): string =>
  `${formatBs(amountBs)} | Ref: ${f.reference} | Reembolso al Bco: ${bankCode(f.bank)} | Tel: ${f.phone} | CI: ${f.doc}`;

/** The refund left the bank but the return refused its line: shown until dismissed. */
export const refundLeftButRefusedText = (amountBs: number, reference: string | null | undefined): string =>
  `El reembolso de ${formatBs(amountBs)} salió por SiTef${reference ? ` (ref. ${reference})` : ''}, pero no quedó en la devolución. `
  + 'No lo mande otra vez: avísele al administrador con esa referencia.';

export const REFUND_NO_ANSWER = 'El servidor no respondió: el reembolso pudo haber salido. Envíe de nuevo para saberlo; no se manda dos veces.';
