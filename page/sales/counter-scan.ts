// A scanned code at the counter in one read of the local copy: the product, its local price,
// its sellable lots and the promotions in force for it. The read stands in for the local
// answers of the pick that follows (the scanned-product dialog's Enter) and of the line's
// promotions, so a scan crosses the bridge once; whether the local answer or the back end's
// wins stays the price, lots and promotions rules' own decision.
import { valuePromotions, type LocalPromotionRow, type PromotionResult } from '../local-db/promotions';
import { readScannedItem } from '../local-db/scan-read';
import { toCartProduct, type CartProduct } from './cart-product';
import type { CounterLot, EffectivePrice } from './counter-api';
import { findLotsForProduct, toCounterLot } from './counter-lots';
import { applyDueScheduledPrices, localEffectivePriceOf, resolveEffectivePrice } from './counter-prices';
import { resolveApplicablePromotions } from './counter-promotions';

/** How long a scan's read answers for the local copy (the dialog's Enter comes well within it). */
export const SCAN_READ_STANDS_MS = 10_000;

export interface CounterScan {
  /** The cart record of the product as the catalogue holds it (`toCartProduct`). */
  product: CartProduct;
  branchId: string | null;
  localPrice: EffectivePrice | null;
  localLots: CounterLot[];
  /** In force at `at`, in priority order; valued per line by `scanOffers`. */
  promotions: LocalPromotionRow[];
  at: Date;
  /** `Date.now()` when read. */
  readAt: number;
}

/** The scanned code's product with its local price, lots and promotions; null when no active product has it. */
export async function readCounterScan(code: string, branchId: string | null): Promise<CounterScan | null> {
  await applyDueScheduledPrices();
  const at = new Date();
  const read = await readScannedItem(code, branchId, at);
  if (!read) return null;
  const row = read.product;
  return {
    product: toCartProduct(row),
    branchId,
    localPrice: localEffectivePriceOf(row.id, row, branchId),
    localLots: branchId ? read.lots.map(toCounterLot) : [],
    promotions: read.promotions,
    at,
    readAt: Date.now(),
  };
}

/** The scan's local offers for a line of `quantity` units at `priceUsd`. */
export function scanOffers(scan: CounterScan, priceUsd: number, quantity: number): PromotionResult[] {
  return valuePromotions(scan.promotions, scan.at, priceUsd, quantity);
}

/** The scan when it is of this product and branch and still answers for the local copy. */
export function standingScan(scan: CounterScan | null | undefined, productId: string, branchId: string | null): CounterScan | null {
  return scan && scan.product.id === productId && scan.branchId === branchId && Date.now() - scan.readAt < SCAN_READ_STANDS_MS
    ? scan : null;
}

/**
 * The pick's reads at once: the effective price, the lots for `lotsFor` units and the
 * promotions for `quantity` units at `priceUsd`. A standing scan of the product gives the
 * local answers; otherwise each is read now.
 */
export function counterPickReads(
  productId: string, branchId: string | null, quantity: number, lotsFor: number, priceUsd: number, scan?: CounterScan | null,
): Promise<[EffectivePrice | null, CounterLot[], PromotionResult[]]> {
  const held = standingScan(scan, productId, branchId);
  return Promise.all([
    resolveEffectivePrice(productId, branchId, held ? async () => held.localPrice : undefined),
    findLotsForProduct(productId, branchId, lotsFor, held ? async () => held.localLots : undefined),
    resolveApplicablePromotions({ productId, branchId, quantity, priceUsd }, held ? async () => scanOffers(held, priceUsd, quantity) : undefined),
  ]);
}

/** The latest scans by product, while they stand: what the line promotions of a scanned line read. */
export interface ScanBook {
  keep(scan: CounterScan): void;
  /** The standing scan of the product in the branch, if any. */
  of(productId: string, branchId: string | null): CounterScan | null;
}

const SCANS_KEPT = 50;

export function createScanBook(): ScanBook {
  const scans = new Map<string, CounterScan>();
  return {
    keep(scan) {
      scans.delete(scan.product.id);
      scans.set(scan.product.id, scan);
      for (const [id, kept] of scans) {
        if (scans.size <= SCANS_KEPT && Date.now() - kept.readAt < SCAN_READ_STANDS_MS) break;
        scans.delete(id);
      }
    },
    of: (productId, branchId) => standingScan(scans.get(productId), productId, branchId),
  };
}
