// The timed loop of the scan benchmark, the same on every side: bundled into the page (in
// the window or in Chromium through the test host) and imported in Node over better-sqlite3.
// One sample is one scan as the counter does it: the product by its code, the cart record,
// the effective price and the lots, with the local copy fresh.
import type { execute } from '../../page/local-db/db';
import type { findLocalProductByBarcode } from '../../page/local-db/catalogue';
import type { toCartProduct } from '../../page/sales/cart-product';
import type { findLotsForProduct } from '../../page/sales/counter-lots';
import type { applyPricingToProduct, resolveEffectivePrice } from '../../page/sales/counter-prices';

export interface ScanApi {
  execute: typeof execute;
  findLocalProductByBarcode: typeof findLocalProductByBarcode;
  toCartProduct: typeof toCartProduct;
  resolveEffectivePrice: typeof resolveEffectivePrice;
  findLotsForProduct: typeof findLotsForProduct;
  applyPricingToProduct: typeof applyPricingToProduct;
}

export interface ScanSamples {
  /** Milliseconds per scan, in scan order. */
  times: number[];
  /** Scans that found an active product. */
  found: number;
  /** Found products whose lots (all from the local copy) covered the unit. */
  covered: number;
}

export async function scanOnce(api: ScanApi, code: string, branch: string): Promise<{ stock: number } | null> {
  const row = await api.findLocalProductByBarcode(code, branch);
  if (!row) return null;
  const [price, lots] = await Promise.all([
    api.resolveEffectivePrice(row.id, branch),
    api.findLotsForProduct(row.id, branch, 1),
  ]);
  return api.applyPricingToProduct(api.toCartProduct(row), price, null, lots);
}

/** Marks the copy as pulled now (it stays fresh 3 minutes), warms up, then times each scan. */
export async function timeScans(api: ScanApi, codes: readonly string[], branch: string, warmup: number): Promise<ScanSamples> {
  await api.execute("UPDATE sync_metadata SET last_pulled_at = ? WHERE table_name IN ('products', 'inventory_lots')",
    [new Date().toISOString()]);
  for (let i = 0; i < warmup; i++) await scanOnce(api, codes[i % codes.length]!, branch);
  const samples: ScanSamples = { times: [], found: 0, covered: 0 };
  for (const code of codes) {
    const start = performance.now();
    const product = await scanOnce(api, code, branch);
    samples.times.push(performance.now() - start);
    if (product) {
      samples.found++;
      if (product.stock >= 1) samples.covered++;
    }
  }
  return samples;
}
