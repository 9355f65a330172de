// The price a product sells at now: the back end's effective price, or the local one
// when offline, when the local catalogue is fresh, or when the back end fails; and the
// cart record priced with it, its lots' stock and its promotion.
import { findLocalProductPrice, type LocalProductPrice } from '../local-db/catalogue';
import type { PromotionResult } from '../local-db/promotions';
import { aplicarPreciosQueEntraronEnVigencia } from '../local-db/scheduled-prices';
import { taxRateForCategory } from '../payments/tax-rates';
import { isCurrentlyOnline } from '../sync/connectivity';
import type { CartProduct } from './cart-product';
import { fetchEffectivePrice, type CounterLot, type EffectivePrice } from './counter-api';
import { alDia } from './freshness';

/** Makes due scheduled prices current before a local price is read; a failure is logged, never thrown. */
export async function applyDueScheduledPrices(): Promise<void> {
  try {
    await aplicarPreciosQueEntraronEnVigencia();
  } catch (error) {
    console.warn('[precios] no se pudieron aplicar los precios programados:', error instanceof Error ? error.message : error);
  }
}

/** The local price record, after making due scheduled prices current; null without a price above 0. */
export async function findLocalEffectivePrice(productId: string, branchId?: string | null): Promise<EffectivePrice | null> {
  await applyDueScheduledPrices();
  return localEffectivePriceOf(productId, await findLocalProductPrice(productId), branchId);
}

/** The price record of the product's local price columns (read after `applyDueScheduledPrices`); null without a price above 0. */
export function localEffectivePriceOf(
  productId: string, row: LocalProductPrice | null, branchId?: string | null,
): EffectivePrice | null {
  if (!row || row.current_price_usd === null || !(row.current_price_usd > 0)) return null;
  return {
    productId,
    priceUsd: row.current_price_usd,
    source: 'global',
    priceId: productId,
    effectiveFrom: '',
    notes: null,
    branchId: branchId ?? null,
    resolvedAt: new Date().toISOString(),
    exchangeRateBcv: null,
    taxType: row.tax_type ?? null,
  };
}

/** `readLocal` gives the local answer when the caller already holds it (read moments ago). */
export async function resolveEffectivePrice(
  productId: string, branchId?: string | null,
  readLocal: () => Promise<EffectivePrice | null> = () => findLocalEffectivePrice(productId, branchId),
): Promise<EffectivePrice | null> {
  if (!isCurrentlyOnline()) return readLocal();
  if (await alDia('products')) {
    const local = await readLocal();
    if (local) return local;
  }
  try {
    return await fetchEffectivePrice(productId, branchId);
  } catch (error) {
    console.warn('[precios] el backend no dio el precio; se usa el local:', error instanceof Error ? error.message : error);
    return readLocal();
  }
}

/** The price and its VAT rate; the tax type from the record, else the local product's. */
export async function priceWithProductTax(
  productId: string,
  price: Pick<EffectivePrice, 'priceUsd'> & { taxType?: string | null } | null,
): Promise<{ priceUsd: number; vatRate?: number } | null> {
  if (!price || !(price.priceUsd > 0)) return null;
  let taxType = price.taxType ?? null;
  if (!taxType) {
    try {
      taxType = (await findLocalProductPrice(productId))?.tax_type ?? null;
    } catch {
      taxType = null;
    }
  }
  return taxType ? { priceUsd: price.priceUsd, vatRate: taxRateForCategory(taxType) } : { priceUsd: price.priceUsd };
}

const readablePrice = (price: { priceUsd?: unknown } | null | undefined): number | null => {
  const n = typeof price?.priceUsd === 'string' ? Number(price.priceUsd) : price?.priceUsd;
  return typeof n === 'number' && Number.isFinite(n) ? n : null;
};

/** The cart record with the resolved price, the stock of its unexpired lots and its promotion's share. */
export function applyPricingToProduct(
  base: CartProduct,
  resolvedPrice: { priceUsd?: unknown } | null | undefined,
  promo: Pick<PromotionResult, 'applicable' | 'discountUsd' | 'grossTotalUsd'> | null | undefined,
  lots: readonly Pick<CounterLot, 'status' | 'quantityAvailable'>[],
): CartProduct {
  const priced: CartProduct = {
    ...base,
    price: readablePrice(resolvedPrice) ?? base.price,
    stock: base.esServicio
      ? base.stock
      : lots.filter((l) => l.status !== 'EXPIRED').reduce((sum, l) => sum + (Number(l.quantityAvailable) || 0), 0),
  };
  if (promo?.applicable && promo.discountUsd > 0 && promo.grossTotalUsd > 0) {
    priced.discount = Math.min(1, promo.discountUsd / promo.grossTotalUsd);
  }
  return priced;
}
