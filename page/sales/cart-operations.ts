// What the cart's operations decide before they dispatch: whether a product may be
// added and how many units, what a quantity edit will apply, and the record a new
// payment becomes. Pure, so the hook stays a thin wrapper.
import { paymentMethodLabel } from '../cash/offline-x-report';
import { isForeignMethod, type Payment, type PaymentExtra, type PaymentMethodFacts } from '../payments/payment';
import { lineCap } from '../model/line-cap';
import { lineLimitOf, type CartAction, type CartCatalogProduct, type CartState } from './cart-state';

export type AddProductResult =
  | { ok: true; productName: string; requested: number; stock: number; added: number; finalQty: number; capped: boolean }
  | { ok: false; reason: 'agotado' | 'sin-cupo' | 'no-product'; productName: string; requested: number; current: number; stock: number };

export interface AddProductRequest {
  product: CartCatalogProduct;
  prescriptionItemId?: string | null;
  prescriptionAuthorizedQty?: number | null;
  quantity?: number | null;
  authorizedByUserId?: string | null;
  scanned?: boolean;
  targetLocked?: boolean;
  /** Units reserved for this customer, sellable beyond the product's stock, and their reservation. */
  apartadas?: number | null;
  reservationId?: string | null;
}

/**
 * The add of a product: the answer for the caller and the actions to dispatch (none
 * when refused). `resetMultiplier` tells whether the attempt reached the stock checks.
 */
export function planAddProduct(
  state: CartState, req: AddProductRequest, multiplier: number, now: string,
): { result: AddProductResult; actions: CartAction[]; resetMultiplier: boolean } {
  const { product } = req;
  const requested = req.quantity !== undefined && req.quantity !== null && req.quantity > 0 ? req.quantity : multiplier;
  const line = state.lines.find((l) => l.productId === product.id);
  const current = line?.quantity ?? 0;
  const base = { productName: product.name, requested, current };
  if (state.returnMode.active) {
    return { result: { ok: false, reason: 'no-product', ...base, stock: product.stock }, actions: [], resetMultiplier: false };
  }
  const overridden = Boolean(state.stockOverrides[product.id]);
  // The units reserved for this customer count as stock, whether this add brings them or the line has them.
  const stock = lineCap({ stock: product.stock, apartadas: req.apartadas ?? line?.apartadas });
  if (stock <= 0 && !overridden) {
    return { result: { ok: false, reason: 'agotado', ...base, stock: 0 }, actions: [], resetMultiplier: true };
  }
  const realUnits = !product.hasBarcode || req.scanned === true;
  const cap = lineCap({ stock, overridden, prescriptionAllowance: req.prescriptionAuthorizedQty });
  const room = Math.min(current + requested, cap);
  const added = room - current;
  if (added <= 0 && realUnits) {
    return { result: { ok: false, reason: 'sin-cupo', ...base, stock }, actions: [], resetMultiplier: true };
  }
  const actions: CartAction[] = [
    { type: 'cacheProducts', products: [product] },
    {
      type: 'add', productId: product.id, quantityToAdd: realUnits ? added : requested, scanned: req.scanned === true,
      targetLocked: req.targetLocked === true, prescriptionItemId: req.prescriptionItemId ?? null,
      prescriptionAuthorizedQty: req.prescriptionAuthorizedQty ?? null, authorizedByUserId: req.authorizedByUserId ?? null,
      at: req.authorizedByUserId ? now : null, apartadas: req.apartadas ?? null, reservationId: req.reservationId ?? null,
    },
  ];
  return {
    result: { ok: true, productName: product.name, requested, stock, added, finalQty: room, capped: added < requested },
    actions,
    resetMultiplier: true,
  };
}

export interface QuantityChangeResult {
  desired: number;
  applied: number;
  cap: number;
  capped: boolean;
}

/** A quantity edit measured against the line's cap: what was asked and what fits. */
export function quantityChange(state: CartState, productId: string, desired: number): QuantityChangeResult {
  const cap = lineLimitOf(state, productId);
  const applied = Math.min(desired, cap);
  return { desired, applied, cap, capped: applied < desired };
}

/** The payment record of an entry; null for an amount that is not finite or not above 0. */
export function buildPayment(
  method: string, amountUSD: number, details: string, extra: PaymentExtra | undefined,
  methods: readonly PaymentMethodFacts[], id: number,
): Payment | null {
  if (!Number.isFinite(amountUSD) || !(amountUSD > 0)) return null;
  const configured = methods.find((m) => m.code === method);
  const payment: Payment = {
    id, method, methodLabel: paymentMethodLabel(method, configured?.label), amountUSD, details, isFx: isForeignMethod(method, methods),
  };
  const e = extra ?? {};
  if (e.cardType) payment.cardType = e.cardType;
  if (e.posTerminalCode) payment.posTerminalCode = e.posTerminalCode;
  if (e.referenceNumber) payment.referenceNumber = e.referenceNumber;
  if (e.batchNumber) payment.batchNumber = e.batchNumber;
  if (e.cardLast4) payment.cardLast4 = e.cardLast4;
  if (e.terminalChargeId !== undefined) payment.terminalChargeId = e.terminalChargeId;
  if (e.terminalChargeBs !== undefined) payment.terminalChargeBs = e.terminalChargeBs;
  if (e.enteredBs !== undefined) payment.enteredBs = e.enteredBs;
  if (e.bills !== undefined) payment.bills = e.bills;
  if (e.paymentValidationId !== undefined) payment.paymentValidationId = e.paymentValidationId;
  if (e.granoUsd) payment.granoUsd = e.granoUsd;
  return payment;
}

/** The creation time plus a random whole number below 1000. */
export function newPaymentId(nowMs: number): number {
  return nowMs + Math.floor(Math.random() * 1000);
}

/** The multiplier of the search box: ignored when not finite or below 1, at most 500. */
export function nextMultiplier(current: number, n: number): number {
  if (!Number.isFinite(n) || n < 1) return current;
  return Math.min(500, Math.floor(n));
}
