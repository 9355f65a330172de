// The timed loop of the scan benchmark, the same on every side: bundled into the page (in
// the window or in Chromium through the test host) and imported in Node over better-sqlite3.
// One sample is one scan as the counter does it: the product by its code, the cart record,
// the effective price and the lots, with the local copy fresh; a line sample goes on to
// the line's promotions, the reducer's add and the totals of a 10-line cart.
import type { execute } from '../../page/local-db/db';
import type { findLocalProductByBarcode } from '../../page/local-db/catalogue';
import type { CartProduct, toCartProduct } from '../../page/sales/cart-product';
import type { findLotsForProduct } from '../../page/sales/counter-lots';
import type { applyPricingToProduct, resolveEffectivePrice } from '../../page/sales/counter-prices';
import type { findApplicablePromotions } from '../../page/local-db/promotions';
import type { cartReducer, CartState } from '../../page/sales/cart-state';
import type { computeCartTotals } from '../../page/sales/cart-totals';
import type { chooseLinePromotion, linePromoUpdate } from '../../page/sales/line-promotions';
import type { counterPickReads, readCounterScan } from '../../page/sales/counter-scan';

export interface ScanApi {
  execute: typeof execute;
  findLocalProductByBarcode: typeof findLocalProductByBarcode;
  toCartProduct: typeof toCartProduct;
  resolveEffectivePrice: typeof resolveEffectivePrice;
  findLotsForProduct: typeof findLotsForProduct;
  applyPricingToProduct: typeof applyPricingToProduct;
}

export interface LineApi extends ScanApi {
  findApplicablePromotions: typeof findApplicablePromotions;
  chooseLinePromotion: typeof chooseLinePromotion;
  linePromoUpdate: typeof linePromoUpdate;
  cartReducer: typeof cartReducer;
  computeCartTotals: typeof computeCartTotals;
  initialCartState: CartState;
  readCounterScan: typeof readCounterScan;
  counterPickReads: typeof counterPickReads;
}

export interface LineSamples extends ScanSamples {
  /** Milliseconds of the promotions look-up alone, per found product. */
  promotions: number[];
  /** Lines that got a promotion. */
  promoted: number;
}

export interface ScanSamples {
  /** Milliseconds per scan, in scan order. */
  times: number[];
  /** Scans that found an active product. */
  found: number;
  /** Found products whose lots (all from the local copy) covered the unit. */
  covered: number;
}

export async function scanOnce(api: ScanApi, code: string, branch: string): Promise<CartProduct | null> {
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

const CART_LINES = 10;
const RATE = 36.5;
const METHODS = [{ code: 'ZELLE', currency: 'USD', kind: 'transferencia' }];

/**
 * One scan to a cart line as the counter took it before its one read: the product by its code, then its price,
 * lots and promotions (one unit, no line cap) asked at once; the chosen promotion, the
 * reducer's add and promotion, and the totals of the cart, kept at 10 lines.
 */
export async function lineOnce(
  api: LineApi, code: string, branch: string, cart: CartState, promoTimes: number[] | null,
): Promise<{ cart: CartState; promoted: boolean } | null> {
  const row = await api.findLocalProductByBarcode(code, branch);
  if (!row) return null;
  const base = api.toCartProduct(row);
  const timedPromotions = async () => {
    const started = performance.now();
    const found = await api.findApplicablePromotions({ productId: row.id, priceUsd: base.price, quantity: 1, branchId: branch });
    promoTimes?.push(performance.now() - started);
    return found;
  };
  const [price, lots, offers] = await Promise.all([
    api.resolveEffectivePrice(row.id, branch),
    api.findLotsForProduct(row.id, branch, 1),
    timedPromotions(),
  ]);
  return takeLine(api, cart, api.applyPricingToProduct(base, price, null, lots), offers);
}

/**
 * The same line as the counter takes it now: one read brings the product with its local
 * price, lots and promotions (`readCounterScan`), and the pick's reads take their local
 * answers from it (`counterPickReads`); then the choice, the reducer and the totals.
 */
export async function lineInOneRead(
  api: LineApi, code: string, branch: string, cart: CartState, promoTimes: number[] | null,
): Promise<{ cart: CartState; promoted: boolean } | null> {
  const started = performance.now();
  const scan = await api.readCounterScan(code, branch);
  promoTimes?.push(performance.now() - started);
  if (!scan) return null;
  const base = scan.product;
  const [price, lots, offers] = await api.counterPickReads(base.id, branch, 1, 1, base.price, scan);
  return takeLine(api, cart, api.applyPricingToProduct(base, price, null, lots), offers);
}

function takeLine(
  api: LineApi, cart: CartState, product: CartProduct, offers: Awaited<ReturnType<LineApi['findApplicablePromotions']>>,
): { cart: CartState; promoted: boolean } {
  let state = api.cartReducer(cart, { type: 'cacheProducts', products: [product] });
  state = api.cartReducer(state, { type: 'add', productId: product.id, quantityToAdd: 1, scanned: true });
  const line = state.lines.find((l) => l.productId === product.id);
  const choice = line ? api.chooseLinePromotion(line.unitPrice * line.quantity, null, offers, line.quantity) : null;
  const update = line && choice ? api.linePromoUpdate(line, choice) : null;
  if (update) {
    state = api.cartReducer(state, {
      type: 'setLinePromo', productId: update.productId, discount: update.fraction, promotionId: update.promotionId,
      promotionIds: update.promotionIds, promoName: update.promoName, promoFreeUnits: update.freeUnits,
    });
  }
  state = { ...state, lines: state.lines.slice(0, CART_LINES) };
  api.computeCartTotals(
    { lines: state.lines, payments: [], returnMode: state.returnMode },
    { rate: RATE, paymentMethods: METHODS, percibeIgtf: true, tasaReposicion: null, igtfRate: 0.03 },
  );
  return { cart: state, promoted: Boolean(choice && choice.fraction > 0) };
}

type LineStep = typeof lineOnce;

/** As timeScans, each scan taken to a line of a cart that holds the 10 latest lines, by `step`. */
export async function timeLines(
  api: LineApi, codes: readonly string[], branch: string, warmup: number, step: LineStep = lineOnce,
): Promise<LineSamples> {
  await api.execute("UPDATE sync_metadata SET last_pulled_at = ? WHERE table_name IN ('products', 'inventory_lots', 'promotions')",
    [new Date().toISOString()]);
  let cart = api.initialCartState;
  for (let i = 0; i < warmup; i++) cart = (await step(api, codes[i % codes.length]!, branch, cart, null))?.cart ?? cart;
  const samples: LineSamples = { times: [], found: 0, covered: 0, promotions: [], promoted: 0 };
  for (const code of codes) {
    const start = performance.now();
    const done = await step(api, code, branch, cart, samples.promotions);
    samples.times.push(performance.now() - start);
    if (done) {
      cart = done.cart;
      samples.found++;
      samples.covered++;
      if (done.promoted) samples.promoted++;
    }
  }
  return samples;
}
