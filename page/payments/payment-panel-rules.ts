// The sales panel's rules without the screen: what is still owed overall and for one
// method, why the entry dialog may not open, whether a credit sale fits the customer's
// limit, and when the main button may run. Pure; the panel shows the texts.
import { formatUsd } from '../model/formats';
import { roundCents, usdToBs } from '../model/money';
import { remainingWithIgtf, toCoveragePayments } from './igtf-coverage';
import { creditDueDate } from './change-plan';
import { isForeignMethod, type Payment, type PaymentExtra, type PaymentMethodFacts } from './payment';
import { validatePaymentLimits } from './payment-limits';
import { adjustedTotalBs, fixedBsOf, remainingBs } from './payment-shares';

/** What the panel reads of the cart's totals. */
export interface PanelTotals {
  totalUSD: number;
  totalBs: number | null;
  subtotalBs: number | null;
  remainingUSD: number;
  percibeIgtf: boolean;
  igtfRate: number;
  redondeoBs: number | null;
  sePasaBs: number | null;
  reposicion: { tasa: number; usdEnDivisa: number; usdSinIgtf: number } | null;
}

/** What the panel reads of a payment method. */
export type PanelMethod = PaymentMethodFacts;

export interface PanelAccount {
  targetUsd: number;
  remainingUsd: number;
  remainingBs: number | null;
  covered: boolean;
}

export interface PanelAccountInput {
  totals: PanelTotals;
  payments: readonly Payment[];
  rate: number | null;
  returnMode: boolean;
  displayTotalUsd?: number | null;
  igtfDevueltoBsAnclado?: number | null;
}

export function panelAccount({ totals, payments, rate, returnMode, displayTotalUsd, igtfDevueltoBsAnclado }: PanelAccountInput): PanelAccount {
  const targetUsd = displayTotalUsd ?? totals.totalUSD;
  const paid = payments.reduce((s, p) => s + p.amountUSD, 0);
  const remainingUsd = returnMode ? Math.max(0, roundCents(targetUsd - paid)) : totals.remainingUSD;
  const owedBs = remainingBs(payments, adjustedTotalBs(totals.totalBs, targetUsd, totals.totalUSD, rate, igtfDevueltoBsAnclado), rate);
  const covered = owedBs !== null ? owedBs <= (returnMode ? 0.05 : 0) : remainingUsd <= 0.001;
  return { targetUsd, remainingUsd, remainingBs: owedBs, covered };
}

const DOLLAR_DENOMINATED_WITHOUT_CONFIG = ['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE', 'CREDITO', 'CREDITO_FAVOR'];

/** Foreign money: the method's IGTF flag; without the method, foreign cash and Zelle. */
export const carriesIgtf = (code: string, methods: readonly PanelMethod[]): boolean => isForeignMethod(code, methods);

/** Expressed in a foreign currency (IGTF or not): its flag or a currency other than bolivars. */
export function foreignDenominated(code: string, methods: readonly PanelMethod[]): boolean {
  const m = methods.find((x) => x.code === code);
  if (!m) return DOLLAR_DENOMINATED_WITHOUT_CONFIG.includes(code);
  return m.isFx || (m.currency ?? 'VES') !== 'VES';
}

export interface MethodRemaining {
  remainingUsd: number;
  remainingBs: number | null;
  /** The bolivars include the IGTF this very payment adds. */
  withIgtf: boolean;
}

/** What one method still has to bring: a foreign one also brings the IGTF it adds. */
export function methodRemaining(code: string, account: PanelAccount, input: PanelAccountInput & { methods: readonly PanelMethod[] }): MethodRemaining {
  const { totals, rate, returnMode, payments, methods } = input;
  const igtf = !returnMode && totals.percibeIgtf && carriesIgtf(code, methods);
  if (!returnMode && totals.reposicion && rate && foreignDenominated(code, methods)) {
    const usd = carriesIgtf(code, methods) ? totals.reposicion.usdEnDivisa : totals.reposicion.usdSinIgtf;
    return { remainingUsd: usd, remainingBs: usdToBs(usd, rate), withIgtf: igtf };
  }
  if (igtf && rate && totals.subtotalBs !== null) {
    const bs = remainingWithIgtf(totals.subtotalBs, toCoveragePayments(payments, methods), rate, true, totals.igtfRate);
    return { remainingUsd: account.remainingUsd, remainingBs: bs, withIgtf: true };
  }
  return { remainingUsd: account.remainingUsd, remainingBs: account.remainingBs, withIgtf: false };
}

export const NOTHING_TO_RETURN = 'Indique primero qué se devuelve: la cantidad de cada producto, en el carrito.';
export const REFUND_COMPLETE = 'El reembolso ya está completo: presione «Confirmar Devolución».';
export const NOTHING_TO_CHARGE = 'Agregue productos al carrito antes de elegir cómo se paga.';
export const SALE_COVERED = 'La venta ya está cubierta: presione F2 — COBRAR para terminarla.';
export const unscannedText = (names: readonly string[]) => `Escanee primero las unidades de ${names.join(', ')}.`;

/** Why the entry dialog may not open now, or null. */
export function openDialogProblem(a: { returnMode: boolean; targetUsd: number; covered: boolean; unscannedNames: readonly string[] }): string | null {
  const nothing = !(a.targetUsd > 0);
  if (a.returnMode) return nothing ? NOTHING_TO_RETURN : a.covered ? REFUND_COMPLETE : null;
  // Units still to scan come first: their bolivars are not charged before they are scanned.
  if (a.unscannedNames.length > 0) return unscannedText(a.unscannedNames);
  if (nothing) return NOTHING_TO_CHARGE;
  return a.covered ? SALE_COVERED : null;
}

/** The dialog's title: the method and what is missing in both currencies. */
export function entryDialogTitle(label: string, returnMode: boolean, remaining: MethodRemaining, formatBsAmount: (n: number) => string): string {
  const missing = returnMode ? 'Falta reembolsar' : 'Falta cobrar';
  const bs = remaining.remainingBs !== null ? `${formatBsAmount(remaining.remainingBs)} · ` : '';
  const igtf = remaining.withIgtf ? ', con el IGTF de este pago' : '';
  return `${returnMode ? 'Reembolso: ' : ''}${label} — ${missing}: ${bs}${formatUsd(remaining.remainingUsd)}${igtf}`;
}

/** The bolivar figures a payment is checked with against what its method still owes. */
export function bolivarFigures(
  payment: { amountUSD: number; enteredBs?: number; terminalChargeBs?: number; granoUsd?: number },
  faltaBs: number,
  rate: number,
  foreign: boolean,
) {
  const fixed = fixedBsOf({ method: '', isFx: false, ...payment });
  const delPago = fixed ?? usdToBs(payment.amountUSD, rate);
  const conUnCentavoMenos = foreign && fixed === null ? usdToBs(payment.amountUSD - (payment.granoUsd ?? 0.01), rate) : delPago;
  return { falta: faltaBs, delPago, conUnCentavoMenos };
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export interface CreditCustomer {
  id?: string;
  doc: string;
  creditLimitUsd?: number | null;
  outstandingBalanceUsd?: number | null;
}

export type CreditSaleCheck = { ok: true; warning?: string } | { ok: false; reason: string };

export const CREDIT_NEEDS_CUSTOMER = 'La venta a crédito requiere un cliente registrado. Asocie un cliente primero.';
export const CREDIT_LIMIT_UNKNOWN =
  'Esta caja no conoce el crédito autorizado de este cliente (se asigna en el administrativo y llega al sincronizar). Sin eso no se le puede vender a crédito.';
export const CREDIT_LIMIT_ZERO = 'El cliente no tiene crédito autorizado (límite 0). Asígnele un límite de crédito en el administrativo.';
export const CREDIT_DEBT_UNKNOWN =
  'No se pudo confirmar la deuda actual del cliente. La venta a crédito se registra, pero el servidor puede rechazarla si excede su límite.';

/** A sale on credit against the customer's authorised limit, their debt and this till's credit sales not yet uploaded. */
export function checkCreditSale(customer: CreditCustomer | null, amountUsd: number, unsyncedCreditUsd: number): CreditSaleCheck {
  if (!customer) return { ok: false, reason: CREDIT_NEEDS_CUSTOMER };
  if (!customer.id || !UUID.test(customer.id)) {
    return {
      ok: false,
      reason: `Para vender a crédito, ${customer.doc} tiene que estar registrado en esta caja. Sin conexión no se encontró: cobre con otro método.`,
    };
  }
  const limit = customer.creditLimitUsd;
  if (limit == null || !Number.isFinite(limit)) return { ok: false, reason: CREDIT_LIMIT_UNKNOWN };
  if (!(limit > 0)) return { ok: false, reason: CREDIT_LIMIT_ZERO };
  const debt = customer.outstandingBalanceUsd;
  if (debt == null || !Number.isFinite(debt)) return { ok: true, warning: CREDIT_DEBT_UNKNOWN };
  const unsynced = Math.max(0, unsyncedCreditUsd || 0);
  const available = limit - debt - unsynced;
  if (amountUsd - available <= 0.001) return { ok: true };
  const unsyncedPart = unsynced > 0.005 ? ` − ${formatUsd(unsynced)} sin sincronizar` : '';
  return {
    ok: false,
    reason: `Excede el crédito disponible del cliente: ${formatUsd(Math.max(0, available))} (límite ${formatUsd(limit)} − deuda ${formatUsd(debt)}${unsyncedPart}).`,
  };
}

/** A refund against a credit sale may only lower the debt that sale left. */
export function creditRefundProblem(amountUsd: number, payments: readonly Payment[], maxCreditRefundUsd: number): string | null {
  const already = payments.filter((p) => p.method === 'CREDITO').reduce((s, p) => s + p.amountUSD, 0);
  const left = Math.max(0, roundCents(maxCreditRefundUsd - already));
  if (amountUsd - left <= 0.001) return null;
  return `Esta venta dejó ${formatUsd(maxCreditRefundUsd)} a crédito; contra la deuda solo se puede abonar ${formatUsd(left)}. `
    + 'El resto se reembolsa como lo pagó el cliente.';
}

export interface CheckoutEnabledInput {
  processing: boolean;
  returnMode: boolean;
  hasCustomer: boolean;
  isPayable: boolean;
  changeReady: boolean;
  hasLines: boolean;
  payments: readonly Payment[];
  account: PanelAccount;
}

/** Whether "F2 — Cobrar" (or "Confirmar Devolución") may run. */
export function checkoutEnabled(c: CheckoutEnabledInput): boolean {
  if (c.processing) return false;
  if (!c.returnMode) return c.hasCustomer && c.isPayable && c.changeReady;
  const refunded = c.payments.reduce((s, p) => s + p.amountUSD, 0);
  return c.hasLines && c.account.targetUsd > 0 && c.payments.length > 0 && c.account.covered
    && roundCents(refunded - c.account.targetUsd) < 0.01;
}

export const REFUND_STORE_CREDIT_NEEDS_CUSTOMER = 'El crédito a favor requiere un cliente. Asocie un cliente a la devolución.';

export interface AcceptanceContext extends PanelAccountInput {
  methods: readonly PanelMethod[];
  account: PanelAccount;
  customer: (CreditCustomer & { creditDays?: number | null }) | null;
  storeCreditUsd: number;
  unsyncedCreditUsd: number;
  maxCreditRefundUsd?: number | null;
  refundCustomerRegistered?: boolean;
}

export type Acceptance =
  | { ok: true; details: string; warning?: string }
  | { ok: false; reason: string; duration?: number };

/** Whether a payment from the entry dialog joins the sale (or the refunds), and the details it joins with. */
export function acceptPayment(
  ctx: AcceptanceContext, method: string, amountUSD: number, details: string, extras: PaymentExtra | undefined,
): Acceptance {
  const { returnMode, payments, rate, methods, account, customer } = ctx;
  if (returnMode) {
    if (method === 'CREDITO_FAVOR' && !ctx.refundCustomerRegistered) return { ok: false, reason: REFUND_STORE_CREDIT_NEEDS_CUSTOMER };
    if (method === 'CREDITO' && ctx.maxCreditRefundUsd != null) {
      const problem = creditRefundProblem(amountUSD, payments, ctx.maxCreditRefundUsd);
      if (problem) return { ok: false, reason: problem, duration: 7000 };
    }
    return { ok: true, details };
  }
  // A card already charged joins as charged: refusing it here would leave the money taken and no payment.
  // A payment the bank validated was checked by its form, a cent over what is owed included.
  if (!extras?.terminalChargeId && !extras?.paymentValidationId) {
    const owed = methodRemaining(method, account, ctx);
    const limits = validatePaymentLimits({
      method, amountUsd: amountUSD, payments, totalUsd: account.targetUsd, storeCreditUsd: ctx.storeCreditUsd,
      methodKind: methods.find((m) => m.code === method)?.kind,
      enBolivares: rate && owed.remainingBs !== null
        ? bolivarFigures({ amountUSD, ...extras }, owed.remainingBs, rate, foreignDenominated(method, methods))
        : undefined,
    });
    if (!limits.ok) return { ok: false, reason: limits.reason };
  }
  if (method !== 'CREDITO') return { ok: true, details };
  const credit = checkCreditSale(customer, amountUSD, ctx.unsyncedCreditUsd);
  if (!credit.ok) return credit;
  const due = customer?.creditDays ? ` · vence el ${creditDueDate(customer.creditDays)}` : '';
  return { ok: true, details: `${details}${due}`, ...(credit.warning ? { warning: credit.warning } : {}) };
}
