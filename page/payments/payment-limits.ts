// The limits a payment meets before it joins a sale: store credit within what the
// customer holds, and no method but cash paying more than is owed. Pure: the panels
// pass the figures and show the reason.
import { exactCents, roundCents } from '../model/money';
import { formatBsNumber } from '../model/formats';
import type { Payment } from './payment';

/** Bolivar figures of a payment against what its method still owes (IGTF included). */
export interface BolivarFigures {
  /** What is owed for this method, its IGTF included. */
  falta: number;
  /** The payment's bolivars. */
  delPago: number;
  /** The payment's bolivars with one grain less (a foreign payment of no fixed bolivars); else delPago. */
  conUnCentavoMenos: number;
}

export interface PaymentLimitsInput {
  method: string;
  amountUsd: number;
  payments: readonly Pick<Payment, 'method' | 'amountUSD'>[];
  totalUsd: number;
  storeCreditUsd: number;
  methodKind?: string | null;
  enBolivares?: BolivarFigures;
}

export type PaymentLimitsResult = { ok: true } | { ok: false; reason: string };

export const TICKET_CUBIERTO = 'El ticket ya está cubierto: no queda saldo por cobrar.';

/** Cash gives change: kind "efectivo", or without a kind a code that begins with "EFECTIVO_". */
export function isCashMethod(code: string, kind?: string | null): boolean {
  return kind ? kind === 'efectivo' : code.startsWith('EFECTIVO_');
}

const dollars = (n: number) => `$${roundCents(n).toFixed(2)}`;

/** The customer's store credit not yet redeemed in these payments, never below 0. */
export function storeCreditLeft(payments: readonly Pick<Payment, 'method' | 'amountUSD'>[], storeCreditUsd: number): number {
  const used = payments.filter((p) => p.method === 'CREDITO_FAVOR').reduce((sum, p) => sum + p.amountUSD, 0);
  return Math.max(0, roundCents(storeCreditUsd - used));
}

function storeCreditProblem(amountUsd: number, payments: PaymentLimitsInput['payments'], credit: number): string | null {
  if (!(credit > 0)) return 'El cliente no tiene crédito a favor disponible.';
  const left = storeCreditLeft(payments, credit);
  if (!(amountUsd > left + 0.01)) return null;
  const used = roundCents(credit - left);
  return used > 0
    ? `Ya se canjearon ${dollars(used)} de los ${dollars(credit)} disponibles: quedan ${dollars(left)}.`
    : `Crédito a favor insuficiente: disponible ${dollars(credit)}.`;
}

/** Whether the payment may join: the reason it may not, in the cashier's words. */
export function validatePaymentLimits(input: PaymentLimitsInput): PaymentLimitsResult {
  const { method, amountUsd, payments, totalUsd, storeCreditUsd, methodKind, enBolivares } = input;
  if (method === 'CREDITO_FAVOR') {
    const reason = storeCreditProblem(amountUsd, payments, storeCreditUsd);
    if (reason) return { ok: false, reason };
  }
  if (isCashMethod(method, methodKind)) return { ok: true };

  if (enBolivares) {
    const falta = exactCents(enBolivares.falta);
    // A foreign payment may pass by less than one cent of its own currency: one grain less must fall short.
    const over = exactCents(enBolivares.delPago) > falta && exactCents(enBolivares.conUnCentavoMenos) >= falta;
    if (!over) return { ok: true };
    return {
      ok: false,
      reason: falta > 0
        ? `Faltan Bs ${formatBsNumber(enBolivares.falta)} por cobrar: con este medio no se puede pagar de más ni dar vuelto.`
        : TICKET_CUBIERTO,
    };
  }

  const left = roundCents(totalUsd - payments.reduce((sum, p) => sum + p.amountUSD, 0));
  if (!(amountUsd > left + 0.001)) return { ok: true };
  return {
    ok: false,
    reason: left > 0 ? `Faltan ${dollars(left)} por cobrar: con este medio no se puede pagar de más ni dar vuelto.` : TICKET_CUBIERTO,
  };
}
