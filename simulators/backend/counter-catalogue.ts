// The counter's reads of one product or customer: effective price, applicable
// promotions, lots first expiry first, stock by branch, boosted products, the lots of a
// sale and store credit. Prices and lots come from the seed's catalogue.
import { DEMO_BOOSTED_COUNT, DEMO_PROMOTIONS, DEMO_STORE_CREDIT_USD } from './counter-demo';
import { Failure, ok, type Reply, type RequestContext, type Route } from './http';
import { reservedInBranch } from './reservations';
import { recordsOf } from './state';

function required(ctx: RequestContext, name: string): string {
  const value = ctx.query.get(name)?.trim();
  if (!value) throw new Failure(400, 'Bad Request', { [name]: 'required' });
  return value;
}

function productOf(ctx: RequestContext) {
  const id = required(ctx, 'productId');
  const product = ctx.state.seed.products.find((p) => p.id === id);
  if (!product) throw new Failure(404, 'Producto no encontrado.');
  return product;
}

const TAX_TYPES = { exento: 'exempt', general: 'general', reducida: 'reduced' } as const;

function effectivePrice(ctx: RequestContext): Reply {
  const product = productOf(ctx);
  return ok({
    productId: product.id, priceUsd: product.priceUsd, source: 'global', priceId: `price-${product.id}`,
    effectiveFrom: '2025-01-01T00:00:00.000Z', notes: null, branchId: ctx.query.get('branchId'),
    resolvedAt: new Date().toISOString(), exchangeRateBcv: null, taxType: TAX_TYPES[product.taxType],
  });
}

function applicablePromotions(ctx: RequestContext): Reply {
  const productId = required(ctx, 'productId');
  const gross = Number(ctx.query.get('quantity') ?? 1) * Number(ctx.query.get('priceUsd') ?? 0);
  const data = DEMO_PROMOTIONS.filter((p) => productId.endsWith(p.productIdEndsWith)).map((p) => {
    const discountUsd = Math.round(gross * p.value) / 100;
    return {
      promotionId: p.promotionId, promotionName: p.promotionName, type: p.type, applicable: gross > 0,
      discountUsd, grossTotalUsd: gross, finalTotalUsd: gross - discountUsd, stackable: false,
    };
  });
  return ok({ data });
}

function stockByBranch(ctx: RequestContext): Reply {
  const productId = required(ctx, 'productId');
  const limit = Number(ctx.query.get('limit') ?? 100);
  const totals = new Map<string, number>();
  for (const lot of ctx.state.seed.lots) {
    if (lot.productId === productId) totals.set(lot.branchId, (totals.get(lot.branchId) ?? 0) + lot.quantity);
  }
  // What a branch has set aside for customers is not available to sell or reserve.
  const data = [...totals].slice(0, limit)
    .map(([branchId, inLots]) => ({ productId, branchId, totalQuantity: Math.max(0, inLots - reservedInBranch(ctx.state, productId, branchId)) }));
  return ok({ data });
}

function potenciados(ctx: RequestContext): Reply {
  const data = ctx.state.seed.products.slice(0, DEMO_BOOSTED_COUNT)
    .map((p, i) => ({ productId: p.id, name: p.name, motivo: 'Rotación baja', prioridad: i + 1 }));
  return ok({ data });
}

/** The lots the sale took: first expiry first over the seed's lots, for each item of the posted sale. */
function saleLots(ctx: RequestContext): Reply {
  const id = ctx.params.id ?? '';
  const sale = recordsOf(ctx.state, 'sales').find((s) => s.id === id || s.clientUuid === id);
  if (!sale) throw new Failure(404, 'Venta no encontrada.');
  const items = Array.isArray(sale.items) ? (sale.items as { productId?: unknown; quantity?: unknown }[]) : [];
  const data = items.flatMap((item) => {
    let left = Number(item.quantity) || 0;
    return ctx.state.seed.lots
      .filter((l) => l.productId === item.productId)
      .sort((a, b) => a.expiresOn.localeCompare(b.expiresOn))
      .flatMap((l) => {
        const quantity = Math.min(left, l.quantity);
        left -= quantity;
        return quantity > 0 ? [{ productId: l.productId, lotNumber: l.lotNumber, expirationDate: l.expiresOn, quantity }] : [];
      });
  });
  return ok({ data });
}

function storeCreditBalance(ctx: RequestContext): Reply {
  const customerId = required(ctx, 'customerId');
  return ok({ customerId, balanceUsd: DEMO_STORE_CREDIT_USD[customerId] ?? 0 });
}

export const counterCatalogueRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/prices/effective', access: 'terminal', handle: effectivePrice },
  { method: 'GET', pattern: '/v1/promotions/applicable', access: 'terminal', handle: applicablePromotions },
  { method: 'GET', pattern: '/v1/inventory/stock', access: 'terminal', handle: stockByBranch },
  { method: 'GET', pattern: '/v1/inventory/potenciados', access: 'terminal', handle: potenciados },
  { method: 'GET', pattern: '/v1/sales/tickets/:id/lotes', access: 'terminal', handle: saleLots },
  { method: 'GET', pattern: '/v1/store-credit/balance', access: 'terminal', handle: storeCreditBalance },
];
