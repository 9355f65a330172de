// A parked sale's prices at recovery, over a real migrated pos.db and the back-end
// simulator: the live price against the 4 s wait, the local price behind it, and the
// re-pricing rules (a quote in force kept as a manual discount) with their texts.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { execute } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import { testSeed } from '../../simulators/backend/testing';
import type { SeedProduct } from '../../simulators/backend/state';
import type { CartLine } from './cart-state';
import { forgetPullTimes } from './freshness';
import type { QuotedPricing } from './parked-sales';
import { LIVE_PRICE_WAIT_MS, priceChangeText, quotedKeptText, recoveryPrices, repriceParkedLines } from './parked-repricing';

const GASA: SeedProduct = {
  id: 'p-gasa', sku: 'G1', name: 'Gasa', activeIngredient: '', presentation: 'Caja', maker: 'X', barcodes: [], priceUsd: 12,
  taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
};
useLocalDb();
const fx = useClientFixture(() => testSeed({ products: [GASA] }));

beforeEach(() => {
  resetConnectivityForTests();
  forgetPullTimes();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

async function localPrice(id: string, price: number, taxType = 'general') {
  await execute('INSERT INTO products (id, description, current_price_usd, tax_type) VALUES (?, ?, ?, ?)', [id, `Producto ${id}`, price, taxType]);
}

function line(over: Partial<CartLine> = {}): CartLine {
  return {
    productId: 'p-gasa', sku: 'G1', name: 'Gasa', shortName: null, presentation: 'Caja', unitPrice: 10, vatRate: 0.16, promoDiscount: 0,
    discount: 0, quantity: 2, scanRequired: false, decimales: 0, targetQuantity: null, targetLocked: false, requiresRx: false, isControlled: false,
    ...over,
  };
}

describe('recoveryPrices', () => {
  test('offline, the till\'s own price: 10.00 parked is charged at 11.00 and the change is listed', async () => {
    await localPrice('p-gasa', 11);
    setConnectivityOffline();
    const prices = await recoveryPrices([line(), line()], 'b-1');
    expect(prices).toEqual(new Map([['p-gasa', { priceUsd: 11, vatRate: 0.16 }]]));
    const repriced = repriceParkedLines([line()], prices, null, null);
    expect(repriced.lines[0]?.unitPrice).toBe(11);
    expect(priceChangeText(repriced.changes)).toBe('Cambió el precio desde que se parqueó. Se cobra el vigente: Gasa: $10,00 → $11,00');
    expect(await fx.sim.requests()).toEqual([]);
  });

  test('online with a stale catalogue, a live price in time wins over the local one', async () => {
    await localPrice('p-gasa', 11);
    expect(await recoveryPrices([line()], 'b-1')).toEqual(new Map([['p-gasa', { priceUsd: 12, vatRate: 0.16 }]]));
  });

  test('a live price later than 4 s gives way to the local one', async () => {
    await localPrice('p-gasa', 11);
    await fx.sim.arm({ route: 'GET /v1/prices/effective', delayMs: 5_000 });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let settled: Map<string, unknown> | null = null;
    const asked = recoveryPrices([line()], 'b-1').then((p) => (settled = p));
    await vi.advanceTimersByTimeAsync(LIVE_PRICE_WAIT_MS - 1);
    expect(settled).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    await asked;
    expect(settled).toEqual(new Map([['p-gasa', { priceUsd: 11, vatRate: 0.16 }]]));
  });

  test('no price anywhere leaves the product out, and its line stays as parked', async () => {
    setConnectivityOffline();
    const prices = await recoveryPrices([line({ productId: 'p-nada' })], 'b-1');
    expect(prices.size).toBe(0);
    const parked = line({ productId: 'p-nada' });
    expect(repriceParkedLines([parked], prices, null, null)).toEqual({ lines: [parked], changes: [], quoted: [] });
  });
});

const QUOTE: QuotedPricing = {
  quoteId: 'q-1', quoteNumber: 'COT-7', byProduct: new Map([['p-gasa', { unitPriceUsd: 8, discountPercent: 0 }]]), expired: false,
  usadaEn: null, authorizedByName: 'Ana', authorizedByUserId: 'u-ana',
};
const at11 = new Map([['p-gasa', { priceUsd: 11, vatRate: 0.16 }]]);

describe('repriceParkedLines', () => {
  test.each([
    { name: 'a quote in force keeps the quoted price as a manual discount', quote: QUOTE, over: {}, manual: 1 - 8 / 11, quoted: ['Gasa'], changed: 0 },
    { name: 'the quote\'s own discount is recomputed', quote: QUOTE, over: { manualDiscount: 0.2, discountReason: 'Precio cotizado en COT-7' }, manual: 1 - 8 / 11, quoted: ['Gasa'], changed: 0 },
    { name: 'a discount of another kind stays, and the line counts as changed', quote: QUOTE, over: { manualDiscount: 0.05, discountReason: 'Cliente' }, manual: 0.05, quoted: [], changed: 1 },
    { name: 'an expired quote charges the list price', quote: { ...QUOTE, expired: true }, over: {}, manual: undefined, quoted: [], changed: 1 },
    { name: 'a used quote charges the list price', quote: { ...QUOTE, usadaEn: 'F-1' }, over: {}, manual: undefined, quoted: [], changed: 1 },
    { name: 'a quote above today\'s price removes its discount', quote: { ...QUOTE, byProduct: new Map([['p-gasa', { unitPriceUsd: 12, discountPercent: 0 }]]) }, over: { manualDiscount: 0.1, discountReason: 'Precio cotizado en COT-7' }, manual: undefined, quoted: ['Gasa'], changed: 0 },
  ])('$name', ({ quote, over, manual, quoted, changed }) => {
    const result = repriceParkedLines([line(over)], at11, quote, null);
    const [repriced] = result.lines;
    expect(repriced?.unitPrice).toBe(11);
    if (manual === undefined) expect(repriced?.manualDiscount).toBeUndefined();
    else expect(repriced?.manualDiscount).toBeCloseTo(manual, 9);
    expect(result.quoted).toEqual(quoted);
    expect(result.changes).toHaveLength(changed);
    if (quoted.length > 0 && manual !== undefined) expect(repriced).toMatchObject({ discountReason: 'Precio cotizado en COT-7', discountAuthorizedByUserId: 'u-ana', discount: repriced?.manualDiscount });
  });

  test('the quoted lines\' text names the quote', () => {
    expect(quotedKeptText(['Gasa', 'Jeringa'], 'COT-7')).toBe('Gasa, Jeringa: cambió el precio de lista; se mantiene el de la cotización COT-7.');
  });

  test('an equal price and VAT leaves the line; a VAT change is listed with both rates', () => {
    const same = line({ unitPrice: 11.00004 });
    expect(repriceParkedLines([same], at11, null, null).lines[0]).toBe(same);
    const exempt = repriceParkedLines([line({ unitPrice: 11 })], new Map([['p-gasa', { priceUsd: 11, vatRate: 0 }]]), null, null);
    expect(exempt.lines[0]?.vatRate).toBe(0);
    expect(priceChangeText(exempt.changes)).toBe('Cambió el precio o el IVA desde que se parqueó. Se cobra el vigente: Gasa: $11,00 → $11,00 (IVA 16 % → exento)');
  });

  test('the parked customer\'s discount applies to a re-priced line', () => {
    const customer = { doc: 'V-8456123', name: 'María', type: 'Frecuente' as const, defaultDiscountPercent: 5 };
    expect(repriceParkedLines([line()], at11, null, customer).lines[0]?.discount).toBe(0.05);
  });
});
