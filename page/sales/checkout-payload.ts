// The sale as it is posted and queued (`SaleTicketPayload`), built from the cart at checkout.
// Optional keys are left out, never written as null. Pure.
import { roundUsd4 } from '../model/money';
import type { EmittedDocument } from '../fiscal/methods/types';
import type { SaleTicketPayload } from '../model/ticket-payload';
import type { Payment } from '../payments/payment';
import { dailyDoseField } from './cart-product';
import { discountLabel, type CartCustomer, type CartLine } from './cart-state';
import type { CartTotals } from './cart-totals';
import { paymentBs } from './checkout-documents';
import { localDetailCustomer } from './register-sale-ticket';

const UUID_FORM = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

/** Only an id of UUID form (versions 1 to 5) goes to the back end; another posts the sale as anonymous. */
export function backendCustomerId(customer: CartCustomer | null): string | undefined {
  if (!customer?.id) return undefined;
  if (UUID_FORM.test(customer.id)) return customer.id;
  console.warn('[checkout] customer.id no es UUID, venta como anónima:', customer.id);
  return undefined;
}

/** The change as the panel planned it (its bills and how the rest went back). */
export interface CheckoutChange {
  changeUsd: number;
  usdGiven: number;
  restMethod: string | null;
  owedBs: number | null;
  roundingBs: number;
  restReference?: string | null;
  /** The drawer values handed out, one per bill, and the drawer bills the cashier picked. */
  denominaciones: readonly number[];
  chosenBillIds: readonly string[];
}

export interface PayloadInput {
  clientUuid: string;
  provisionalNumber: string;
  cashierUserId: string;
  cashSessionId: string;
  terminalId: string;
  branchId: string;
  customer: CartCustomer | null;
  lines: readonly CartLine[];
  payments: readonly Payment[];
  totals: CartTotals;
  rate: { value: number; effectiveDate?: string | null; provisional?: boolean };
  change: CheckoutChange | null;
  sentChange?: { id: string; bankReference?: string | null; invoice?: string | null } | null;
  emittedDocuments: readonly EmittedDocument[];
  quote?: { id: string; number: string } | null;
  reservationId?: string | null;
  now: string;
}

const pct4 = (fraction: number) => Math.round(fraction * 100 * 10_000) / 10_000;
const given = <K extends string, V>(key: K, value: V | null | undefined | '') =>
  (value === null || value === undefined || value === '' ? {} : { [key]: value }) as Partial<Record<K, V>>;

function itemOf(line: CartLine, withCustomer: boolean): SaleTicketPayload['items'][number] {
  const promo = discountLabel(line) === 'promo';
  return {
    productId: line.productId,
    quantity: line.quantity,
    ...(line.discount > 0 ? { discountPercent: pct4(line.discount) } : {}),
    ...given('prescriptionItemId', line.prescriptionItemId),
    ...given('authorizedByUserId', line.authorizedByUserId),
    ...(promo ? { ...given('promotionId', line.promotionId), ...(line.promotionIds?.length ? { promotionIds: line.promotionIds } : {}) } : {}),
    ...(line.manualDiscount !== undefined ? { manualDiscountPct: pct4(line.manualDiscount) } : {}),
    ...given('discountAuthorizedByUserId', line.discountAuthorizedByUserId),
    ...given('discountAuthorizedByName', line.discountAuthorizedByName),
    ...given('discountReason', line.discountReason),
    ...given('quantityAuthorizedByUserId', line.quantityAuthorizedByUserId),
    ...given('quantityReason', line.quantityReason),
    ...dailyDoseField({ isChronicUse: line.isChronicUse === true, dailyDose: line.dailyDose ?? null }, withCustomer),
  };
}

// The walk-in customer and documents without a hyphen follow the posting's one rule.
const localCustomer = (customer: CartCustomer | null): SaleTicketPayload['localDetail']['customer'] =>
  (customer ? localDetailCustomer(customer.doc, customer.name) : null);

function changeFields(change: CheckoutChange | null, sent: PayloadInput['sentChange']): Partial<SaleTicketPayload> {
  if (!change || !(change.changeUsd > 0.005)) return {};
  const reference = sent?.bankReference || sent?.invoice || change.restReference || undefined;
  return {
    changeUsdGiven: change.usdGiven,
    ...given('changeRestMethod', change.restMethod),
    ...given('changeBs', change.owedBs),
    ...given('changeRestReference', reference),
    ...given('changeValidationId', sent?.id),
    ...(Math.abs(change.roundingBs) >= 0.005 ? { changeRoundingBs: change.roundingBs } : {}),
  };
}

export function buildSalePayload(s: PayloadInput): SaleTicketPayload {
  const { totals } = s;
  const customerId = backendCustomerId(s.customer);
  const sold = s.lines.filter((l) => l.quantity > 0);
  const bs = paymentBs(s.payments, totals, s.rate.value, s.change?.roundingBs ?? 0);
  const priceRate = totals.tasaDePrecios;
  return {
    clientUuid: s.clientUuid,
    cashierUserId: s.cashierUserId,
    cashSessionId: s.cashSessionId,
    terminalId: s.terminalId,
    branchId: s.branchId,
    ...given('customerId', customerId),
    exchangeRateUsdBs: s.rate.value,
    ...(priceRate !== null && Math.abs(priceRate - s.rate.value) > 1e-9 ? { priceRateUsdBs: priceRate } : {}),
    ...given('exchangeRateDate', s.rate.effectiveDate?.slice(0, 10)),
    ...(s.rate.provisional ? { exchangeRateProvisional: true as const } : {}),
    subtotalExemptBs: totals.exemptBs ?? 0,
    subtotalTaxableBs: totals.taxableBaseBs ?? 0,
    vatAmountBs: totals.vatBs ?? 0,
    ...given('igtfBaseBs', totals.igtfBaseBs),
    igtfRate: totals.igtfRate,
    ...given('taxableBaseByRateBs', totals.taxableBaseByRateBs),
    provisionalNumber: s.provisionalNumber,
    clientCreatedAt: s.now,
    items: sold.map((l) => itemOf(l, customerId !== undefined)),
    payments: s.payments.map((p, i) => ({
      paymentMethod: p.method,
      amountUsd: roundUsd4(p.amountUSD),
      amountBs: bs[i] ?? 0,
      ...given('cardType', p.cardType),
      ...given('posTerminalCode', p.posTerminalCode),
      ...given('referenceNumber', p.referenceNumber),
      ...given('batchNumber', p.batchNumber),
      ...given('cardLast4', p.cardLast4),
      ...given('paymentValidationId', p.paymentValidationId),
    })),
    ...changeFields(s.change, s.sentChange),
    ...(totals.redondeoBs !== null && totals.redondeoBs > 0 ? { redondeoBs: totals.redondeoBs } : {}),
    ...(s.emittedDocuments.length ? { emittedDocuments: [...s.emittedDocuments] } : {}),
    ...(s.quote ? { quoteId: s.quote.id, quoteNumber: s.quote.number } : {}),
    ...given('reservationId', s.reservationId),
    localDetail: {
      items: sold.map((l) => ({
        productId: l.productId,
        productSku: l.sku,
        productName: l.name,
        unitPriceUsd: l.unitPrice,
        vatRate: l.vatRate,
        discountPercent: pct4(l.discount),
        quantity: l.quantity,
        requiresRx: l.requiresRx,
        prescriptionItemId: l.prescriptionItemId ?? null,
      })),
      payments: s.payments.map((p, i) => ({
        paymentMethod: p.method,
        amountUsd: roundUsd4(p.amountUSD),
        amountBs: bs[i] ?? 0,
        ...given('cardType', p.cardType),
        ...given('posTerminalCode', p.posTerminalCode),
      })),
      customer: localCustomer(s.customer),
      igtfAmountUsd: totals.igtfUSD,
      totalUsd: totals.totalUSD,
    },
  };
}
