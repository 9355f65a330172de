// The sales screen's refusals, pure: when the sale may be cleared and how a payment comes
// off. A card already charged never leaves the sale while the customer stays charged.
import type { Payment } from '../payments/payment';

export const CHANGE_ALREADY_SENT = 'Ya salió un vuelto por SiTef: cobre la venta como está.';
export const EMITTING = 'Espere: se está emitiendo el documento fiscal.';
export const CARD_CHARGES_FIRST = 'Esta venta tiene cobros con tarjeta: quítelos (se anulan en el punto de venta) antes de limpiarla.';
export const CLEAR_REASON = 'limpiar la venta en curso (carrito, cliente y pagos)';
export const CLEARED = 'Venta limpiada (autorizado por supervisor).';

export type ClearStep = { kind: 'refuse'; text: string } | { kind: 'nothing' } | { kind: 'ask' };

export interface ClearState {
  returnMode: boolean;
  changeSent: boolean;
  processing: boolean;
  lineCount: number;
  hasCustomer: boolean;
  payments: readonly Pick<Payment, 'terminalChargeId'>[];
}

export function clearSaleStep(s: ClearState): ClearStep {
  if (s.returnMode) return { kind: 'nothing' };
  if (s.changeSent) return { kind: 'refuse', text: CHANGE_ALREADY_SENT };
  if (s.processing) return { kind: 'refuse', text: EMITTING };
  if (s.payments.some((p) => p.terminalChargeId)) return { kind: 'refuse', text: CARD_CHARGES_FIRST };
  if (s.lineCount === 0 && !s.hasCustomer && s.payments.length === 0) return { kind: 'nothing' };
  return { kind: 'ask' };
}

export type RemovePaymentStep = { kind: 'refuse'; text: string } | { kind: 'void' } | { kind: 'remove' };

/** A payment charged on a card terminal goes through its void, with or without a reference. */
export function removePaymentStep(payment: Pick<Payment, 'terminalChargeId'>, changeSent: boolean): RemovePaymentStep {
  if (changeSent) return { kind: 'refuse', text: CHANGE_ALREADY_SENT };
  if (payment.terminalChargeId) return { kind: 'void' };
  return { kind: 'remove' };
}
