// The cart of the sales screen as a pure reducer: lines, customer, payments, parked
// sales, return mode and the stock overrides a supervisor granted. Every change returns
// a new state, and the same object when nothing changes. No React, no storage here.
import { lineCap, UNLIMITED_QUANTITY } from '../model/line-cap';
import { roundCents, roundUsd4 } from '../model/money';
import type { Payment } from '../payments/payment';
import { chronicDailyDose, parseDailyDose, type CartProduct } from './cart-product';
import type { CartCustomer } from './customers-at-counter';
import type { SuspendedTicket as ParkedSale, SuspendedTicketContext } from './parked-sales';
import { readSaleIdentity, type SaleIdentity } from './sale-identity';

export type { CartCustomer, SuspendedTicketContext };

export { UNLIMITED_QUANTITY };

/** What the cart reads of a catalogue product. */
export type CartCatalogProduct = Pick<CartProduct, 'id' | 'sku' | 'name' | 'shortName' | 'presentation' | 'price' | 'vatRate'
  | 'discount' | 'stock' | 'hasBarcode' | 'decimales' | 'requiresRx' | 'isControlled' | 'isChronicUse' | 'dailyDose'>;

export interface CartLine {
  productId: string;
  sku: string;
  name: string;
  shortName: string | null;
  presentation: string;
  /** Dollars per unit, VAT included. */
  unitPrice: number;
  vatRate: number;
  promoDiscount: number;
  manualDiscount?: number;
  /** The fraction applied: the largest of manual, promotion and customer discounts. */
  discount: number;
  promotionId?: string | null;
  promotionIds?: string[];
  promoName?: string | null;
  promoFreeUnits?: number;
  quantity: number;
  scanRequired: boolean;
  decimales: number;
  targetQuantity: number | null;
  targetLocked: boolean;
  requiresRx: boolean;
  isControlled: boolean;
  prescriptionItemId?: string;
  prescriptionAuthorizedQty?: number;
  authorizedByUserId?: string;
  authorizedAt?: string;
  quantityAuthorizedByUserId?: string;
  quantityAuthorizedAt?: string;
  quantityReason?: string;
  discountAuthorizedByUserId?: string;
  discountAuthorizedByName?: string;
  discountAuthorizedAt?: string;
  discountReason?: string;
  isChronicUse?: true;
  dailyDose?: number | null;
  originalQuantity?: number;
  saleTicketItemId?: string;
  /** Units reserved for this customer (a reservation being sold): sellable beyond this branch's stock. */
  apartadas?: number;
  /** The reservation those units come from; the sale posts it. */
  reservationId?: string;
}

/** A parked sale of this cart. */
export type SuspendedTicket = ParkedSale<CartLine, Payment, CartCustomer>;

export interface StockOverride {
  authorizedByUserId: string;
  reason: string;
  at: string;
}

export interface ReturnMode {
  active: boolean;
  invoiceId: string | null;
}

/** A sold ticket being returned: its lines with the units that may still come back. */
export interface ReturnInvoice {
  id: string;
  customer: { doc: string; name: string } | null;
  lines: CartLine[];
}

export interface CartState {
  lines: CartLine[];
  customer: CartCustomer | null;
  payments: Payment[];
  suspendedTickets: SuspendedTicket[];
  returnMode: ReturnMode;
  stockOverrides: Record<string, StockOverride>;
  catalog: Record<string, CartCatalogProduct>;
  customerDb: Record<string, CartCustomer>;
  /** Taken at the first card charge or checkout; dropped when the sale is posted or cleared. */
  saleIdentity: SaleIdentity | null;
}

export const initialCartState: CartState = Object.freeze({
  lines: [],
  customer: null,
  payments: [],
  suspendedTickets: [],
  returnMode: { active: false, invoiceId: null },
  stockOverrides: {},
  catalog: {},
  customerDb: {},
  saleIdentity: null,
}) as CartState;

export type CartAction =
  | { type: 'cacheProducts'; products: readonly CartCatalogProduct[] }
  | {
    type: 'add'; productId: string; quantityToAdd: number; scanned?: boolean; targetLocked?: boolean;
    prescriptionItemId?: string | null; prescriptionAuthorizedQty?: number | null; authorizedByUserId?: string | null; at?: string | null;
    apartadas?: number | null; reservationId?: string | null;
  }
  | { type: 'authorizeStockOverride'; productId: string; authorizedByUserId: string; reason: string; at: string }
  | { type: 'increment'; productId: string; cap: number }
  | { type: 'decrement'; productId: string }
  | { type: 'setQty'; productId: string; quantity: number; cap: number }
  | { type: 'scanUnit'; productId: string; cap: number }
  | { type: 'overrideQty'; productId: string; quantity: number; cap: number; authorizedByUserId: string; reason: string; at: string }
  | { type: 'setDailyDose'; productId: string; dose: unknown }
  | {
    type: 'setLinePromo'; productId: string; discount: number; promotionId: string | null; promotionIds: string[];
    promoName: string | null; promoFreeUnits: number;
  }
  | {
    type: 'setManualDiscount'; productId: string; fraction: number; authorizedByUserId?: string | null;
    authorizedByName?: string | null; reason?: string | null; at?: string | null;
  }
  | { type: 'clearManualDiscount'; productId: string }
  | { type: 'remove'; productId: string }
  | { type: 'setCustomer'; customer: CartCustomer | null }
  | { type: 'cacheCustomers'; customers: readonly CartCustomer[] }
  | { type: 'registerCustomer'; customer: CartCustomer }
  | { type: 'addPayment'; payment: Payment }
  | { type: 'removePayment'; id: number }
  | { type: 'suspend'; id: string; ref: string; context: SuspendedTicketContext | null; createdAt: number }
  | { type: 'recover'; id: string; ticket?: SuspendedTicket | null }
  | { type: 'addSuspended'; ticket: SuspendedTicket }
  | { type: 'discardSuspended'; id: string }
  | { type: 'hydrateSuspended'; tickets: SuspendedTicket[] }
  | { type: 'beginReturn'; invoice: ReturnInvoice }
  | { type: 'cancelReturn' }
  | { type: 'finalizeSale' }
  | { type: 'clearSale' }
  | { type: 'keepSaleIdentity'; identity: SaleIdentity };

// ---- the rules shared with the hook ----

/** Not finite or below 0 gives 0; above the cap gives the cap. */
export function clampQuantity(quantity: number, cap: number): number {
  if (!Number.isFinite(quantity) || quantity < 0) return 0;
  return quantity > cap ? cap : quantity;
}

/** The cap of a product in this cart: return allowance, else `lineCap` of its cached stock and the line's reserved units. */
export function lineLimitOf(state: CartState, productId: string): number {
  const line = state.lines.find((l) => l.productId === productId);
  if (state.returnMode.active) return line?.originalQuantity ?? 0;
  return lineCap({
    stock: state.catalog[productId]?.stock, apartadas: line?.apartadas, overridden: Boolean(state.stockOverrides[productId]),
    prescriptionAllowance: line?.prescriptionAuthorizedQty,
  });
}

export function customerDiscountOf(customer: CartCustomer | null): number {
  const percent = customer?.defaultDiscountPercent;
  if (typeof percent !== 'number' || !Number.isFinite(percent) || !(percent > 0)) return 0;
  return Math.min(1, percent / 100);
}

export function effectiveDiscount(line: Pick<CartLine, 'manualDiscount' | 'promoDiscount'>, customerDiscount: number): number {
  return Math.max(line.manualDiscount ?? 0, line.promoDiscount ?? 0, customerDiscount);
}

/** Which source the applied discount comes from; null when there is none. */
export function discountLabel(line: Pick<CartLine, 'discount' | 'manualDiscount' | 'promoDiscount'>): 'manual' | 'promo' | 'cliente' | null {
  if (!(line.discount > 0)) return null;
  if (line.discount === line.manualDiscount) return 'manual';
  if (line.promoDiscount > 0 && line.promoDiscount === line.discount) return 'promo';
  return 'cliente';
}

/** The units a scan-required line should reach: the larger of quantity and target (1 without a target). */
export function expectedQuantity(line: CartLine, returnMode: boolean): number {
  if (!line.scanRequired || returnMode) return line.quantity;
  return Math.max(line.quantity, line.targetQuantity ?? 1);
}

/** A different earlier reason stays in front. */
function joinReason(previous: string | undefined, next: string): string {
  return previous && previous !== next ? `${previous} · ${next}` : next;
}

// ---- the reducer ----

function withDiscount(line: CartLine, customerDiscount: number): CartLine {
  const discount = effectiveDiscount(line, customerDiscount);
  return discount === line.discount ? line : { ...line, discount };
}

function replaceLine(state: CartState, productId: string, change: (line: CartLine) => CartLine | null): CartState {
  const index = state.lines.findIndex((l) => l.productId === productId);
  if (index < 0) return state;
  const current = state.lines[index] as CartLine;
  const next = change(current);
  if (next === current) return state;
  const lines = next === null ? state.lines.filter((_, i) => i !== index) : state.lines.map((l, i) => (i === index ? next : l));
  return { ...state, lines };
}

function setCustomer(state: CartState, customer: CartCustomer | null): CartState {
  const sameDoc = (customer?.doc ?? null) === (state.customer?.doc ?? null);
  const kept = sameDoc ? state.lines : state.lines.filter((l) => !l.prescriptionItemId);
  const discount = customerDiscountOf(customer);
  return { ...state, customer, lines: kept.map((l) => withDiscount(l, discount)) };
}

function samePaymentKind(a: Payment, b: Payment): boolean {
  return !a.paymentValidationId && !b.paymentValidationId && !a.terminalChargeId && !b.terminalChargeId
    && a.method === b.method && (a.cardType ?? '') === (b.cardType ?? '')
    && (a.referenceNumber ?? '') === (b.referenceNumber ?? '') && (a.batchNumber ?? '') === (b.batchNumber ?? '');
}

function sumOptional(a: number | undefined, b: number | undefined): number | undefined {
  return a === undefined && b === undefined ? undefined : roundCents((a ?? 0) + (b ?? 0));
}

/**
 * Equal payments become one (same method, card type, reference and batch, no bank
 * validation). A card charge never merges: each charge is settled or voided on its own.
 */
function addPayment(payments: readonly Payment[], payment: Payment): Payment[] {
  const index = payments.findIndex((p) => samePaymentKind(p, payment));
  if (index >= 0) {
    const earlier = payments[index] as Payment;
    const merged: Payment = { ...earlier, amountUSD: roundUsd4(earlier.amountUSD + payment.amountUSD) };
    const enteredBs = sumOptional(earlier.enteredBs, payment.enteredBs);
    const terminalChargeBs = sumOptional(earlier.terminalChargeBs, payment.terminalChargeBs);
    if (enteredBs !== undefined) merged.enteredBs = enteredBs;
    if (terminalChargeBs !== undefined) merged.terminalChargeBs = terminalChargeBs;
    if (earlier.bills || payment.bills) merged.bills = [...(earlier.bills ?? []), ...(payment.bills ?? [])];
    return payments.map((p, i) => (i === index ? merged : p));
  }
  // Ids name a payment for removal: a clash within the sale takes the next free number.
  const ids = new Set(payments.map((p) => p.id));
  let id = payment.id;
  while (ids.has(id)) id += 1;
  return [...payments, id === payment.id ? payment : { ...payment, id }];
}

function addProduct(state: CartState, a: Extract<CartAction, { type: 'add' }>): CartState {
  const product = state.catalog[a.productId];
  if (state.returnMode.active || !product) return state;
  const existing = state.lines.find((l) => l.productId === a.productId);
  const scanned = a.scanned === true;
  const scanRequired = existing ? existing.scanRequired : product.hasBarcode;
  const units = scanRequired ? (scanned ? 1 : 0) : a.quantityToAdd;
  const override = state.stockOverrides[a.productId];
  const apartadas = a.apartadas ?? existing?.apartadas;
  const cap = lineCap({
    stock: product.stock, apartadas, overridden: Boolean(override),
    prescriptionAllowance: a.prescriptionAuthorizedQty ?? existing?.prescriptionAuthorizedQty,
  });
  const current = existing?.quantity ?? 0;
  const quantity = clampQuantity(current + units, cap);
  if (quantity === 0 && !scanRequired) return state;
  if (existing && quantity === current && (!scanRequired || scanned)) return state;

  // What the action brings to the line: prescription, authorisation, reserved units.
  const carried: Partial<CartLine> = {};
  if (a.prescriptionItemId) carried.prescriptionItemId = a.prescriptionItemId;
  if (a.prescriptionAuthorizedQty !== undefined && a.prescriptionAuthorizedQty !== null) carried.prescriptionAuthorizedQty = a.prescriptionAuthorizedQty;
  if (a.authorizedByUserId) {
    carried.authorizedByUserId = a.authorizedByUserId;
    if (a.at) carried.authorizedAt = a.at;
  }
  if (a.apartadas) carried.apartadas = a.apartadas;
  if (a.reservationId) carried.reservationId = a.reservationId;

  if (existing) {
    let targetQuantity = existing.targetQuantity;
    if (scanRequired && !scanned && a.quantityToAdd > 1 && !existing.targetLocked) {
      const grown = (existing.targetQuantity ?? 0) + a.quantityToAdd;
      if (grown > 0) targetQuantity = grown;
    }
    return replaceLine(state, a.productId, (l) => ({ ...l, ...carried, quantity, targetQuantity }));
  }

  const line: CartLine = {
    productId: product.id,
    sku: product.sku,
    name: product.name,
    shortName: product.shortName,
    presentation: product.presentation,
    unitPrice: product.price,
    vatRate: product.vatRate,
    promoDiscount: product.discount ?? 0,
    discount: 0,
    quantity,
    scanRequired,
    decimales: product.decimales ?? 0,
    targetQuantity: scanRequired && (a.quantityToAdd > 1 || a.targetLocked) ? a.quantityToAdd : null,
    targetLocked: a.targetLocked === true,
    requiresRx: product.requiresRx,
    isControlled: product.isControlled,
    ...carried,
  };
  line.discount = effectiveDiscount(line, customerDiscountOf(state.customer));
  if (override) {
    line.quantityAuthorizedByUserId = override.authorizedByUserId;
    line.quantityAuthorizedAt = override.at;
    line.quantityReason = override.reason;
  }
  if (product.isChronicUse) {
    line.isChronicUse = true;
    line.dailyDose = chronicDailyDose(product);
  }
  return { ...state, lines: [line, ...state.lines] };
}

/** A copy of the cache with each record replacing the one under its key. */
function withEntries<T>(cache: Readonly<Record<string, T>>, records: readonly T[], keyOf: (record: T) => string): Record<string, T> {
  const next = { ...cache };
  for (const r of records) next[keyOf(r)] = r;
  return next;
}

const cleared = (state: CartState): CartState => ({
  ...state, lines: [], payments: [], customer: null, stockOverrides: {}, returnMode: { active: false, invoiceId: null }, saleIdentity: null,
});

/** The parked sale carries the identity in its context, so a recovered sale keeps its number and UUID. */
function contextWithIdentity(context: SuspendedTicketContext | null, identity: SaleIdentity | null): SuspendedTicketContext | null {
  return identity ? { ...(context ?? {}), identidad: identity } : context;
}

export function cartReducer(state: CartState, action: CartAction): CartState {
  const returning = state.returnMode.active;
  switch (action.type) {
    case 'cacheProducts':
      return action.products.length === 0 ? state : { ...state, catalog: withEntries(state.catalog, action.products, (p) => p.id) };
    case 'add':
      return addProduct(state, action);
    case 'authorizeStockOverride': {
      const { productId, authorizedByUserId, reason, at } = action;
      return {
        ...state,
        stockOverrides: { ...state.stockOverrides, [productId]: { authorizedByUserId, reason, at } },
        lines: state.lines.map((l) => (l.productId !== productId ? l : {
          ...l, quantityAuthorizedByUserId: authorizedByUserId, quantityAuthorizedAt: at, quantityReason: joinReason(l.quantityReason, reason),
        })),
      };
    }
    case 'increment':
      return replaceLine(state, action.productId, (l) => {
        if (l.scanRequired && !returning) return l;
        const quantity = clampQuantity(l.quantity + 1, action.cap);
        return quantity === l.quantity ? l : { ...l, quantity };
      });
    case 'decrement':
      return replaceLine(state, action.productId, (l) => {
        if (l.scanRequired && !returning) return l;
        if (returning) {
          const quantity = clampQuantity(l.quantity - 1, l.originalQuantity ?? 0);
          return quantity === l.quantity ? l : { ...l, quantity };
        }
        return l.quantity - 1 <= 0 ? null : { ...l, quantity: l.quantity - 1 };
      });
    case 'setQty':
      return replaceLine(state, action.productId, (l) => {
        if (l.scanRequired && !returning) return l;
        const wanted = Number.isFinite(action.quantity) ? action.quantity : 0;
        if (!returning && wanted <= 0) return null;
        const quantity = clampQuantity(wanted, action.cap);
        return quantity === l.quantity ? l : { ...l, quantity };
      });
    case 'scanUnit':
      return replaceLine(state, action.productId, (l) => {
        const quantity = clampQuantity(l.quantity + 1, action.cap);
        return quantity === l.quantity ? l : { ...l, quantity };
      });
    case 'overrideQty':
      return replaceLine(state, action.productId, (l) => ({
        ...l,
        quantity: clampQuantity(Math.max(0, Number.isFinite(action.quantity) ? action.quantity : 0), action.cap),
        quantityAuthorizedByUserId: action.authorizedByUserId,
        quantityAuthorizedAt: action.at,
        quantityReason: joinReason(l.quantityReason, action.reason),
      }));
    case 'setDailyDose': {
      const dose = parseDailyDose(action.dose);
      return replaceLine(state, action.productId, (l) => ((l.dailyDose ?? null) === dose ? l : { ...l, dailyDose: dose }));
    }
    case 'setLinePromo': {
      const customerDiscount = customerDiscountOf(state.customer);
      return replaceLine(state, action.productId, (l) => {
        const next: CartLine = {
          ...l, promoDiscount: action.discount, promotionId: action.promotionId, promotionIds: action.promotionIds,
          promoName: action.promoName, promoFreeUnits: action.promoFreeUnits,
        };
        next.discount = effectiveDiscount(next, customerDiscount);
        const same = l.promoDiscount === next.promoDiscount && l.discount === next.discount && (l.promotionId ?? null) === next.promotionId
          && (l.promoName ?? null) === next.promoName && (l.promoFreeUnits ?? 0) === next.promoFreeUnits;
        return same ? l : next;
      });
    }
    case 'setManualDiscount': {
      const customerDiscount = customerDiscountOf(state.customer);
      return replaceLine(state, action.productId, (l) => {
        const fraction = Number.isFinite(action.fraction) ? Math.min(1, Math.max(0, action.fraction)) : 0;
        const next: CartLine = { ...withoutManualDiscount(l), manualDiscount: fraction };
        if (action.authorizedByUserId) {
          next.discountAuthorizedByUserId = action.authorizedByUserId;
          next.discountAuthorizedAt = action.at ?? new Date().toISOString();
        }
        if (action.authorizedByName) next.discountAuthorizedByName = action.authorizedByName;
        if (action.reason) next.discountReason = action.reason;
        next.discount = effectiveDiscount(next, customerDiscount);
        return next;
      });
    }
    case 'clearManualDiscount': {
      const customerDiscount = customerDiscountOf(state.customer);
      return replaceLine(state, action.productId, (l) => withDiscount(withoutManualDiscount(l), customerDiscount));
    }
    case 'remove':
      return returning ? state : replaceLine(state, action.productId, () => null);
    case 'setCustomer':
      return setCustomer(state, action.customer);
    case 'cacheCustomers':
      return action.customers.length === 0 ? state : { ...state, customerDb: withEntries(state.customerDb, action.customers, (c) => c.doc) };
    case 'registerCustomer':
      return { ...setCustomer(state, action.customer), customerDb: { ...state.customerDb, [action.customer.doc]: action.customer } };
    case 'addPayment':
      return { ...state, payments: addPayment(state.payments, action.payment) };
    case 'removePayment': {
      const payments = state.payments.filter((p) => p.id !== action.id);
      return payments.length === state.payments.length ? state : { ...state, payments };
    }
    case 'suspend': {
      if (state.lines.length === 0) return state;
      const ticket: SuspendedTicket = {
        id: action.id, docRef: action.ref, customer: state.customer, lines: [...state.lines], payments: [...state.payments],
        context: contextWithIdentity(action.context, state.saleIdentity), createdAt: action.createdAt,
      };
      return {
        ...state, suspendedTickets: [ticket, ...state.suspendedTickets], lines: [], payments: [], customer: null, stockOverrides: {}, saleIdentity: null,
      };
    }
    case 'recover': {
      const ticket = action.ticket ?? state.suspendedTickets.find((t) => t.id === action.id);
      if (!ticket) return state;
      return {
        ...state, lines: ticket.lines, payments: ticket.payments, customer: ticket.customer,
        suspendedTickets: state.suspendedTickets.filter((t) => t.id !== action.id),
        saleIdentity: readSaleIdentity(ticket.context?.identidad),
      };
    }
    case 'addSuspended':
      return state.suspendedTickets.some((t) => t.id === action.ticket.id)
        ? state : { ...state, suspendedTickets: [action.ticket, ...state.suspendedTickets] };
    case 'discardSuspended': {
      const suspendedTickets = state.suspendedTickets.filter((t) => t.id !== action.id);
      return suspendedTickets.length === state.suspendedTickets.length ? state : { ...state, suspendedTickets };
    }
    case 'hydrateSuspended':
      return { ...state, suspendedTickets: action.tickets };
    case 'beginReturn': {
      const { invoice } = action;
      const cached = invoice.customer ? state.customerDb[invoice.customer.doc] : undefined;
      const customer: CartCustomer | null = invoice.customer
        ? { doc: invoice.customer.doc, name: invoice.customer.name, type: cached?.type ?? 'Frecuente', ...(cached?.phone ? { phone: cached.phone } : {}) }
        : null;
      return {
        ...state,
        lines: invoice.lines.map((l) => ({ ...l, quantity: 0, originalQuantity: l.originalQuantity ?? l.quantity })),
        payments: [],
        customer,
        returnMode: { active: true, invoiceId: invoice.id },
      };
    }
    case 'finalizeSale': {
      const catalog = { ...state.catalog };
      for (const l of state.lines) {
        const p = catalog[l.productId];
        if (p) catalog[l.productId] = { ...p, stock: Math.max(0, p.stock - l.quantity) };
      }
      return { ...cleared(state), catalog };
    }
    case 'cancelReturn':
    case 'clearSale':
      return cleared(state);
    case 'keepSaleIdentity':
      return state.saleIdentity ? state : { ...state, saleIdentity: action.identity };
    default:
      return state;
  }
}

/** The line without its manual discount and the authorisation that came with it. */
export function withoutManualDiscount(line: CartLine): CartLine {
  const next = { ...line };
  delete next.manualDiscount;
  delete next.discountAuthorizedByUserId;
  delete next.discountAuthorizedByName;
  delete next.discountAuthorizedAt;
  delete next.discountReason;
  return next;
}
