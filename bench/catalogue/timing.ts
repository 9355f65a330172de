// The timed loop of the catalogue benchmark, shared by both sides: bundled into the page
// (where it calls page/local-db over the host) and imported in Node (over better-sqlite3).
import type { findLocalProductByBarcode, searchLocalProducts } from '../../page/local-db/catalogue';
import type { planLocalSaleLots } from '../../page/local-db/lots';
import type { findApplicablePromotions } from '../../page/local-db/promotions';
import type { select } from '../../page/local-db/db';

export interface CartLine { productId: string; quantity: number; priceUsd: number }
export interface Inputs { barcodes: string[]; searches: Record<'3' | '5' | '8', string[]>; carts: CartLine[][] }

export interface BenchApi {
  select: typeof select;
  findLocalProductByBarcode: typeof findLocalProductByBarcode;
  searchLocalProducts: typeof searchLocalProducts;
  planLocalSaleLots: typeof planLocalSaleLots;
  findApplicablePromotions: typeof findApplicablePromotions;
}

export const OPERATIONS = ['round trip (SELECT 1)', 'barcode look-up', 'search, 3 characters', 'search, 5 characters', 'search, 8 characters',
  'FEFO plan, 10-line cart', 'promotions, 10-line cart'] as const;

/**
 * The named operations (every one by default) over the inputs, warm-up first, each
 * sample in milliseconds. The page side is driven one operation per call, so no single
 * evaluation in the browser runs for minutes.
 */
export async function timeOperations(
  api: BenchApi,
  inputs: Inputs,
  branch: string,
  warmup: number,
  at: string,
  only: readonly string[] = OPERATIONS,
): Promise<Record<string, number[]>> {
  const now = new Date(at);
  const ops: Record<string, (i: number) => Promise<unknown>> = {
    // The floor every call pays: one statement that reads nothing, over the bridge or not.
    'round trip (SELECT 1)': () => api.select('SELECT 1'),
    'barcode look-up': (i) => api.findLocalProductByBarcode(inputs.barcodes[i]!, branch),
    'search, 3 characters': (i) => api.searchLocalProducts(inputs.searches['3'][i]!, branch),
    'search, 5 characters': (i) => api.searchLocalProducts(inputs.searches['5'][i]!, branch),
    'search, 8 characters': (i) => api.searchLocalProducts(inputs.searches['8'][i]!, branch),
    'FEFO plan, 10-line cart': (i) =>
      api.planLocalSaleLots(inputs.carts[i]!.map((l) => ({ productId: l.productId, quantity: l.quantity })), branch,
        { allowShortfall: true, now }),
    'promotions, 10-line cart': async (i) => {
      for (const line of inputs.carts[i]!)
        await api.findApplicablePromotions({ ...line, branchId: branch, at: now });
    },
  };
  const samples: Record<string, number[]> = {};
  for (const [name, run] of Object.entries(ops)) {
    if (!only.includes(name)) continue;
    for (let i = 0; i < warmup; i++) await run(i % inputs.barcodes.length);
    const times: number[] = [];
    for (let i = 0; i < inputs.barcodes.length; i++) {
      const start = performance.now();
      await run(i);
      times.push(performance.now() - start);
    }
    samples[name] = times;
  }
  return samples;
}

