// A parked sale brought back at today's prices: each product's live price raced against
// a timer with the till's own price behind it, the lines re-priced (a quote in force kept
// as a manual discount) and the texts that tell the cashier what changed.
import { formatUsd } from '../model/formats';
import { quotedDiscountFraction } from '../model/quotes';
import type { CartLine } from './cart-state';
import { customerDiscountOf, effectiveDiscount, withoutManualDiscount, type CartCustomer } from './cart-state';
import { findLocalEffectivePrice, priceWithProductTax, resolveEffectivePrice } from './counter-prices';
import type { QuotedPricing } from './parked-sales';

/** How long the live price may take before the till's own price is used. */
export const LIVE_PRICE_WAIT_MS = 4_000;

export interface RecoveryPrice {
  priceUsd: number;
  vatRate?: number;
}

const local = async (productId: string, branchId: string | null): Promise<RecoveryPrice | null> => {
  try {
    return await priceWithProductTax(productId, await findLocalEffectivePrice(productId, branchId));
  } catch (error) {
    console.warn('[parqueadas] sin precio local para', productId, error instanceof Error ? error.message : error);
    return null;
  }
};

/** The live price when it comes in time with a price above 0, else the local one (none when that fails too). */
export async function recoveryPriceOf(productId: string, branchId: string | null): Promise<RecoveryPrice | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((done) => {
    timer = setTimeout(() => done(null), LIVE_PRICE_WAIT_MS);
  });
  const live = (async () => priceWithProductTax(productId, await resolveEffectivePrice(productId, branchId)))().catch(() => null);
  try {
    const answer = await Promise.race([live, late]);
    if (answer && answer.priceUsd > 0) return answer;
  } finally {
    clearTimeout(timer);
  }
  return local(productId, branchId);
}

/** Today's price of every distinct product of the lines, asked at once. */
export async function recoveryPrices(lines: readonly Pick<CartLine, 'productId'>[], branchId: string | null): Promise<Map<string, RecoveryPrice>> {
  const ids = [...new Set(lines.map((l) => l.productId))];
  const answers = await Promise.all(ids.map(async (id) => [id, await recoveryPriceOf(id, branchId)] as const));
  const prices = new Map<string, RecoveryPrice>();
  for (const [id, price] of answers) if (price) prices.set(id, price);
  return prices;
}

export interface PriceChange {
  name: string;
  before: number;
  now: number;
  vatBefore: number;
  vatNow: number;
}

export interface RepricedSale {
  lines: CartLine[];
  /** Lines charged at a new price (or VAT rate). */
  changes: PriceChange[];
  /** Names of lines whose quoted price was kept over a new list price. */
  quoted: string[];
}

const quoteReason = (number: string | null): string => `Precio cotizado en ${number ?? ''}`;
const PRICE_EPSILON = 0.00005;
const VAT_EPSILON = 1e-9;

/**
 * The lines at today's prices. A quote in force (neither expired nor used) that covers a
 * line without a manual discount of its own keeps charging the quoted price as a manual
 * discount; a line without a new price above 0 stays as it was parked.
 */
export function repriceParkedLines(
  lines: readonly CartLine[],
  prices: ReadonlyMap<string, RecoveryPrice>,
  quote: QuotedPricing | null,
  customer: CartCustomer | null,
  now = new Date().toISOString(),
): RepricedSale {
  const inForce = quote && !quote.expired && !quote.usadaEn ? quote : null;
  const reason = inForce ? quoteReason(inForce.quoteNumber) : '';
  const customerDiscount = customerDiscountOf(customer);
  const changes: PriceChange[] = [];
  const quoted: string[] = [];
  const repriced = lines.map((line) => {
    const price = prices.get(line.productId);
    if (!price || !(price.priceUsd > 0)) return line;
    const vatChanged = price.vatRate !== undefined && Math.abs(price.vatRate - line.vatRate) > VAT_EPSILON;
    if (Math.abs(price.priceUsd - line.unitPrice) <= PRICE_EPSILON && !vatChanged) return line;
    let next: CartLine = { ...line, unitPrice: price.priceUsd, vatRate: vatChanged ? (price.vatRate as number) : line.vatRate };
    const change: PriceChange = { name: line.name, before: line.unitPrice, now: price.priceUsd, vatBefore: line.vatRate, vatNow: next.vatRate };
    const quotedPrice = inForce?.byProduct.get(line.productId);
    const ownDiscount = line.manualDiscount !== undefined && line.manualDiscount > 0 && line.discountReason !== reason;
    if (inForce && quotedPrice && !ownDiscount) {
      const fraction = quotedDiscountFraction({
        currentUnitPriceUsd: price.priceUsd, quotedUnitPriceUsd: quotedPrice.unitPriceUsd,
        quotedDiscountPercent: quotedPrice.discountPercent, expired: inForce.expired,
      });
      next = withoutManualDiscount(next);
      if (fraction > 0) {
        next.manualDiscount = fraction;
        next.discountReason = reason;
        next.discountAuthorizedAt = now;
        if (inForce.authorizedByUserId) next.discountAuthorizedByUserId = inForce.authorizedByUserId;
        if (inForce.authorizedByName) next.discountAuthorizedByName = inForce.authorizedByName;
      }
      quoted.push(line.name);
      if (vatChanged) changes.push(change);
    } else {
      changes.push(change);
    }
    next.discount = effectiveDiscount(next, customerDiscount);
    return next;
  });
  return { lines: repriced, changes, quoted };
}

const vatText = (rate: number): string =>
  rate > 0 ? `IVA ${(rate * 100).toLocaleString('es-VE', { maximumFractionDigits: 2 })} %` : 'exento';

/** "Cambió el precio desde que se parqueó…", or null when nothing changed. */
export function priceChangeText(changes: readonly PriceChange[]): string | null {
  if (changes.length === 0) return null;
  const anyVat = changes.some((c) => Math.abs(c.vatBefore - c.vatNow) > VAT_EPSILON);
  const items = changes.map((c) => {
    const vat = Math.abs(c.vatBefore - c.vatNow) > VAT_EPSILON ? ` (${vatText(c.vatBefore)} → ${vatText(c.vatNow)})` : '';
    return `${c.name}: ${formatUsd(c.before)} → ${formatUsd(c.now)}${vat}`;
  });
  return `Cambió el ${anyVat ? 'precio o el IVA' : 'precio'} desde que se parqueó. Se cobra el vigente: ${items.join(' · ')}`;
}

/** The quoted lines kept at the quote's price, or null. */
export function quotedKeptText(names: readonly string[], quoteNumber: string | null): string | null {
  if (names.length === 0) return null;
  return `${names.join(', ')}: cambió el precio de lista; se mantiene el de la cotización ${quoteNumber ?? ''}.`;
}
