// The cart as the sales screen holds it: the reducer, kept in browser storage across
// reloads, the search box's multiplier, the memoised totals and the operations every
// other part of the screen changes the cart through.
import { useCallback, useMemo, useReducer, useRef, useState } from 'react';
import type { CoverageMethod } from '../payments/igtf-coverage';
import type { PaymentExtra, PaymentMethodFacts } from '../payments/payment';
import {
  buildPayment, newPaymentId, nextMultiplier, planAddProduct, quantityChange, type AddProductRequest, type AddProductResult, type QuantityChangeResult,
} from './cart-operations';
import {
  cartReducer, lineLimitOf, type CartAction, type CartCatalogProduct, type CartCustomer, type CartState, type ReturnInvoice,
  type SuspendedTicket, type SuspendedTicketContext,
} from './cart-state';
import { CART_STORAGE_KEY, readStoredCart } from './cart-storage';
import { useStoredCartWriter } from './cart-storage-writer';
import type { SaleIdentity } from './sale-identity';
import { computeCartTotals, isCartPayable, linesToScanOf, unscannedLinesOf } from './cart-totals';
import { useLineProducts } from './use-line-products';
import { useParkedSalesMirror } from './use-parked-sales';

export interface CartContext {
  branchId: string | null;
  terminalId: string | null;
  cashierName: string | null;
  percibeIgtf: boolean;
  tasaReposicion: number | null;
}

export interface UseCartOptions {
  rate: number | null;
  paymentMethods: readonly (PaymentMethodFacts & CoverageMethod)[];
  context: CartContext;
  igtfRate: number;
}

function readStorage(): CartState {
  try {
    return readStoredCart(typeof window === 'undefined' ? null : window.localStorage.getItem(CART_STORAGE_KEY));
  } catch {
    return readStoredCart(null);
  }
}

export function useCart({ rate, paymentMethods, context, igtfRate }: UseCartOptions) {
  const [state, dispatch] = useReducer(cartReducer, undefined, readStorage);
  const [multiplier, setMultiplierState] = useState(1);
  // Operations read the latest state without being rebuilt on every change; each dispatch
  // also advances the ref, so two operations in one event see each other.
  const stateRef = useRef(state);
  stateRef.current = state;

  useStoredCartWriter(state);

  const totals = useMemo(
    () => computeCartTotals({ lines: state.lines, payments: state.payments, returnMode: state.returnMode },
      { rate, paymentMethods, percibeIgtf: context.percibeIgtf, tasaReposicion: context.tasaReposicion, igtfRate }),
    [state.lines, state.payments, state.returnMode, rate, paymentMethods, context.percibeIgtf, context.tasaReposicion, igtfRate],
  );
  const unscannedLines = useMemo(() => unscannedLinesOf(state.lines, state.returnMode), [state.lines, state.returnMode]);
  const linesToScan = useMemo(() => linesToScanOf(state.lines, state.returnMode), [state.lines, state.returnMode]);
  const isPayable = isCartPayable(totals, unscannedLines);

  const apply = useCallback((action: CartAction) => {
    stateRef.current = cartReducer(stateRef.current, action);
    dispatch(action);
  }, []);

  const cacheProducts = useCallback((products: readonly CartCatalogProduct[]) => apply({ type: 'cacheProducts', products }), [apply]);
  // A restored or recovered line measures its cap against its product's stock: read it again.
  useLineProducts(state, context.branchId, cacheProducts);
  const hydrateSuspended = useCallback((tickets: SuspendedTicket[]) => apply({ type: 'hydrateSuspended', tickets }), [apply]);
  const suspendedReady = useParkedSalesMirror({
    branchId: context.branchId, terminalId: context.terminalId, cashierName: context.cashierName,
    tickets: state.suspendedTickets, hydrate: hydrateSuspended,
  });
  const nowIso = () => new Date().toISOString();

  const lineLimit = useCallback((productId: string) => lineLimitOf(stateRef.current, productId), []);
  const hasStockOverride = useCallback((productId: string) => Boolean(stateRef.current.stockOverrides[productId]), []);
  /** The product's line as it is now, read outside a render (after an operation of the same event, say). */
  const lineOf = useCallback((productId: string) => stateRef.current.lines.find((l) => l.productId === productId), []);

  const multiplierRef = useRef(multiplier);
  multiplierRef.current = multiplier;
  const setMultiplier = useCallback((n: number) => setMultiplierState((m) => nextMultiplier(m, n)), []);
  const clearMultiplier = useCallback(() => setMultiplierState(1), []);

  const tryAddProduct = useCallback((
    product: CartCatalogProduct, prescriptionItemId?: string | null, prescriptionAuthorizedQty?: number | null,
    quantity?: number | null, authorizedByUserId?: string | null,
    options: Pick<AddProductRequest, 'scanned' | 'targetLocked' | 'apartadas' | 'reservationId'> = {},
  ): AddProductResult => {
    const plan = planAddProduct(stateRef.current, {
      product, prescriptionItemId, prescriptionAuthorizedQty, quantity, authorizedByUserId, ...options,
    }, multiplierRef.current, nowIso());
    for (const action of plan.actions) apply(action);
    if (plan.resetMultiplier) setMultiplierState(1);
    return plan.result;
  }, [apply]);

  const change = useCallback((productId: string, desired: number, action: (cap: number) => CartAction): QuantityChangeResult => {
    const r = quantityChange(stateRef.current, productId, desired);
    apply(action(r.cap));
    return r;
  }, [apply]);
  const increment = useCallback((productId: string) => {
    const current = stateRef.current.lines.find((l) => l.productId === productId)?.quantity ?? 0;
    return change(productId, current + 1, (cap) => ({ type: 'increment', productId, cap }));
  }, [change]);
  const setQty = useCallback((productId: string, quantity: number) => {
    const desired = Number.isFinite(quantity) && quantity > 0 ? quantity : 0;
    return change(productId, desired, (cap) => ({ type: 'setQty', productId, quantity, cap }));
  }, [change]);

  const addPayment = useCallback((method: string, amountUSD: number, details: string, extra?: PaymentExtra): boolean => {
    const payment = buildPayment(method, amountUSD, details, extra, paymentMethods, newPaymentId(Date.now()));
    if (!payment) return false;
    apply({ type: 'addPayment', payment });
    return true;
  }, [apply, paymentMethods]);

  const operations = useMemo(() => ({
    lineLimit,
    hasStockOverride,
    lineOf,
    tryAddProduct,
    increment,
    setQty,
    decrement: (productId: string) => apply({ type: 'decrement', productId }),
    remove: (productId: string) => apply({ type: 'remove', productId }),
    scanUnit: (productId: string, cap: number) => apply({ type: 'scanUnit', productId, cap }),
    overrideQty: (a: { productId: string; quantity: number; cap: number; authorizedByUserId: string; reason: string }) =>
      apply({ type: 'overrideQty', ...a, at: nowIso() }),
    authorizeStockOverride: (a: { productId: string; authorizedByUserId: string; reason: string }) =>
      apply({ type: 'authorizeStockOverride', ...a, at: nowIso() }),
    setDailyDose: (productId: string, dose: unknown) => apply({ type: 'setDailyDose', productId, dose }),
    setLinePromo: (productId: string, discount: number, promotionId: string | null, promotionIds: string[], promoName: string | null, promoFreeUnits: number) =>
      apply({ type: 'setLinePromo', productId, discount, promotionId, promotionIds, promoName, promoFreeUnits }),
    setManualDiscount: (fraction: number, a: { productId: string; authorizedByUserId?: string | null; authorizedByName?: string | null; reason?: string | null }) =>
      apply({ type: 'setManualDiscount', fraction, ...a, at: a.authorizedByUserId ? nowIso() : null }),
    clearManualDiscount: (productId: string) => apply({ type: 'clearManualDiscount', productId }),
    cacheProducts,
    cacheCustomers: (customers: readonly CartCustomer[]) => apply({ type: 'cacheCustomers', customers }),
    assignCustomerByDoc: (doc: string) =>
      apply({ type: 'setCustomer', customer: stateRef.current.customerDb[doc] ?? { doc, name: 'Nuevo Cliente', type: 'Nuevo' } }),
    attachCustomer: (customer: CartCustomer) => apply({ type: 'registerCustomer', customer }),
    registerCustomer: (doc: string, name: string, phone?: string) =>
      apply({ type: 'registerCustomer', customer: { doc, name, type: 'Nuevo', ...(phone ? { phone } : {}) } }),
    removeCustomer: () => apply({ type: 'setCustomer', customer: null }),
    addPayment,
    removePayment: (id: number) => apply({ type: 'removePayment', id }),
    suspend: (ref: string, context: SuspendedTicketContext | null = null) =>
      apply({ type: 'suspend', id: crypto.randomUUID(), ref, context, createdAt: Date.now() }),
    recover: (id: string, ticket?: SuspendedTicket) => apply({ type: 'recover', id, ticket: ticket ?? null }),
    addSuspended: (ticket: SuspendedTicket) => apply({ type: 'addSuspended', ticket }),
    discardSuspended: (id: string) => apply({ type: 'discardSuspended', id }),
    hydrateSuspended,
    beginReturnWithInvoice: (invoice: ReturnInvoice) => apply({ type: 'beginReturn', invoice }),
    cancelReturn: () => apply({ type: 'cancelReturn' }),
    finalizeSale: () => apply({ type: 'finalizeSale' }),
    clearSale: () => {
      apply({ type: 'clearSale' });
      setMultiplierState(1);
    },
    setMultiplier,
    clearMultiplier,
    /** The identity as it is now, read outside a render (the checkout and card charges take it). */
    currentSaleIdentity: () => stateRef.current.saleIdentity,
    keepSaleIdentity: (identity: SaleIdentity) => apply({ type: 'keepSaleIdentity', identity }),
  }), [lineLimit, hasStockOverride, lineOf, tryAddProduct, increment, setQty, apply, addPayment, cacheProducts, hydrateSuspended, setMultiplier, clearMultiplier]);

  return { ...state, state, suspendedReady, multiplier, totals, isPayable, unscannedLines, linesToScan, ...operations };
}

export type Cart = ReturnType<typeof useCart>;
