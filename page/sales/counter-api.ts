// The counter's reads from the back end: effective price, applicable promotions, lots
// and stock of a product, boosted products, the lots recorded for a sale, a customer's
// clinical profile and store credit. Answers are parsed here; callers choose the fallback.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import type { PromotionResult } from '../local-db/promotions';

/** A decimal the back end may send as text; unreadable is null. */
const decimal = z.preprocess(
  (v) => (typeof v === 'string' && v.trim() !== '' ? Number(v) : v),
  z.number().finite().nullish().catch(null),
);
const text = z.string().nullish().catch(null);

/** A list answered bare or as `{data}`. */
function listOf<T>(body: unknown, item: z.ZodType<T>): T[] {
  const raw = Array.isArray(body) ? body : (body as { data?: unknown } | null)?.data;
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((entry) => {
    const parsed = item.safeParse(entry);
    return parsed.success ? [parsed.data] : [];
  });
}

export interface EffectivePrice {
  productId: string;
  priceUsd: number;
  source: string;
  priceId: string;
  effectiveFrom: string;
  notes: string | null;
  branchId: string | null;
  resolvedAt: string;
  exchangeRateBcv: number | null;
  taxType: string | null;
}

const EffectivePriceSchema = z.looseObject({
  productId: z.string(),
  priceUsd: decimal,
  source: z.string().catch('global'),
  priceId: z.string().catch(''),
  effectiveFrom: z.string().catch(''),
  notes: text,
  branchId: text,
  resolvedAt: z.string().catch(''),
  exchangeRateBcv: decimal,
  taxType: text,
});

/** The price the back end says governs now; null when it has none (or answers nothing readable). */
export async function fetchEffectivePrice(productId: string, branchId?: string | null): Promise<EffectivePrice | null> {
  const { data } = await apiClient.get(API_ENDPOINTS.prices.effective, {
    params: { productId, ...(branchId ? { branchId } : {}) },
  });
  const parsed = EffectivePriceSchema.safeParse(data);
  if (!parsed.success || parsed.data.priceUsd === null || parsed.data.priceUsd === undefined) return null;
  return {
    ...parsed.data,
    priceUsd: parsed.data.priceUsd,
    notes: parsed.data.notes ?? null,
    branchId: parsed.data.branchId ?? null,
    exchangeRateBcv: parsed.data.exchangeRateBcv ?? null,
    taxType: parsed.data.taxType ?? null,
  };
}

const PromotionSchema = z.looseObject({
  promotionId: z.string(),
  promotionName: z.string().catch(''),
  type: z.string().catch(''),
  applicable: z.boolean().catch(false),
  reason: z.string().optional().catch(undefined),
  discountUsd: decimal.transform((n) => n ?? 0),
  grossTotalUsd: decimal.transform((n) => n ?? 0),
  finalTotalUsd: decimal.transform((n) => n ?? 0),
  freeUnits: z.number().optional().catch(undefined),
  stackable: z.boolean().optional().catch(undefined),
});

export async function fetchApplicablePromotions(args: {
  productId: string; branchId?: string | null; quantity: number; priceUsd: number;
}): Promise<PromotionResult[]> {
  const { data } = await apiClient.get(API_ENDPOINTS.promotions.applicable, {
    params: {
      productId: args.productId, quantity: args.quantity, priceUsd: args.priceUsd,
      ...(args.branchId ? { branchId: args.branchId } : {}),
    },
  });
  return listOf(data, PromotionSchema) as PromotionResult[];
}

/** A lot as the counter shows it, from the back end or from the local copy. */
export interface CounterLot {
  id: string;
  productId: string;
  branchId: string;
  /** Empty text when the lot has no number. */
  lotNumber: string;
  /** YYYY-MM-DD…, or empty text when it does not expire. */
  expirationDate: string;
  quantityAvailable: number;
  status: string;
  expirySignal: string;
}

const LotSchema = z.looseObject({
  id: z.string(),
  productId: z.string(),
  branchId: z.string().catch(''),
  lotNumber: text.transform((t) => t ?? ''),
  expirationDate: text.transform((t) => t ?? ''),
  quantityAvailable: decimal.transform((n) => n ?? 0),
  status: z.string().catch('available'),
  expirySignal: text.transform((t) => t || 'GREEN'),
});

/** The sellable lots of a product, first expiry first. */
export async function fetchStockFefo(productId: string, branchId?: string | null): Promise<CounterLot[]> {
  const { data } = await apiClient.get(API_ENDPOINTS.inventory.stockFefo, {
    params: { productId, sellableOnly: true, ...(branchId ? { branchId } : {}) },
  });
  return listOf(data, LotSchema);
}

const BranchStockSchema = z.looseObject({ branchId: z.string(), totalQuantity: decimal.transform((n) => n ?? 0) });

export async function fetchStockByBranch(productId: string): Promise<{ branchId: string; totalQuantity: number }[]> {
  const { data } = await apiClient.get(API_ENDPOINTS.inventory.stock, { params: { productId, limit: 100 } });
  return listOf(data, BranchStockSchema);
}

/** A product the branch pushes at the counter (its record is shown as the back end sends it). */
export const PotenciadoSchema = z.looseObject({ productId: z.string() });
export type Potenciado = z.infer<typeof PotenciadoSchema>;

export async function fetchPotenciados(branchId: string | null): Promise<Potenciado[]> {
  const { data } = await apiClient.get(API_ENDPOINTS.inventory.potenciados, { params: branchId ? { branchId } : {} });
  return listOf(data, PotenciadoSchema);
}

const SaleLotSchema = z.looseObject({
  productId: z.string(),
  lotNumber: text,
  expirationDate: text,
  quantity: decimal.transform((n) => n ?? 0),
});
export type SaleLot = z.infer<typeof SaleLotSchema>;

/** The lots the back end recorded for a posted sale. */
export async function fetchLotesDeLaVenta(ticketId: string): Promise<SaleLot[]> {
  const { data } = await apiClient.get(API_ENDPOINTS.sales.lotesDeLaVenta(ticketId));
  return listOf(data, SaleLotSchema);
}

/** The back end's clinical profile, passed on as it comes. */
export async function fetchClinicalProfile(customerId: string): Promise<Record<string, unknown>> {
  const { data } = await apiClient.get(API_ENDPOINTS.customers.clinicalProfile(customerId));
  return z.looseObject({}).parse(data);
}

export async function fetchStoreCreditBalanceUsd(customerId: string): Promise<number> {
  const { data } = await apiClient.get(API_ENDPOINTS.storeCredit.balance, { params: { customerId } });
  return z.looseObject({ balanceUsd: decimal }).parse(data).balanceUsd ?? 0;
}
