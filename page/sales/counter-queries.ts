// The sales screen's queries over the counter's data, with the keys the synchroniser
// invalidates. Local reads run whatever the network state (`networkMode: 'always'`);
// the back end is reached only through the functions of counter-*.ts.
import { keepPreviousData, useQueries, useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { findLocalLocationTexts, findLocalProductsByIds, parseLocationsText, searchLocalProducts } from '../local-db/catalogue';
import { findActiveLocalBankAccounts, findActiveLocalPaymentMethods } from '../local-db/payment-methods';
import { getLocalSetting, getLocalSettingNumber } from '../local-db/settings';
import { isTruthySetting } from '../model/setting-values';
import { rateKeys, useTodayInCaracas } from '../payments/rate-queries';
import { CLAVE_BS_A_TASA_DE_REPOSICION, CLAVE_TASAS_DE_REPOSICION, parseReplacementRates, replacementRateOn } from '../payments/replacement-rates';
import { SERVICE_STOCK, toCartProduct, type CartProduct } from './cart-product';
import { fetchLotesDeLaVenta, fetchPotenciados, PotenciadoSchema, type Potenciado } from './counter-api';
import { clinicalProfile, storeCreditBalance } from './counter-customers';
import { expiryShown, findLotsForProduct, lotLabel, planLotes, type LotLine, type LotPlan } from './counter-lots';
import { toBankAccount, toChangePolicy, toPaymentMethod } from './counter-payments';

const sortedIds = (ids: readonly string[]): string[] => [...new Set(ids)].sort();

export const counterKeys = {
  catalogBrowse: (search: string, branchId: string | null | undefined, limit: number) =>
    ['catalog-browse', search.trim(), branchId ?? null, limit] as const,
  potenciados: (branchId: string | null | undefined) => ['potenciados', branchId ?? null] as const,
  productosParaOfrecer: (branchId: string | null | undefined, ids: readonly string[]) =>
    ['productos-para-ofrecer', branchId ?? null, sortedIds(ids).join(',')] as const,
  // The quantity is part of the key: a changed quantity is a different plan.
  lotesAEntregar: (branchId: string | null | undefined, productId: string, quantity: number) =>
    ['lotes-a-entregar', branchId ?? null, productId, quantity] as const,
  lotesDeLaVenta: (ticketId: string | null | undefined) => ['lotes-de-la-venta', ticketId ?? null] as const,
  ubicaciones: (branchId: string | null | undefined, ids: readonly string[]) =>
    ['ubicaciones-de-la-caja', branchId ?? null, sortedIds(ids)] as const,
  clinicalProfile: (customerId: string | null | undefined) => ['clinical-profile', customerId ?? null] as const,
  storeCredit: (customerId: string | null | undefined) => ['store-credit-balance', customerId ?? null] as const,
  rate: rateKeys.rate,
  paymentMethods: ['payment-methods', 'active'] as const,
  changeConfig: ['change-config'] as const,
  bankAccounts: ['bank-accounts', 'active'] as const,
};

const MINUTE = 60_000;
const LOCAL = { networkMode: 'always' } as const;

export function useCatalogBrowse(search: string, branchId?: string | null, limit = 30) {
  const query = useQuery({
    ...LOCAL,
    queryKey: counterKeys.catalogBrowse(search, branchId, limit),
    queryFn: () => searchLocalProducts(search, branchId, limit),
    staleTime: 5 * MINUTE,
    placeholderData: keepPreviousData,
  });
  const browse = useMemo(() => {
    const rows = query.data?.data ?? [];
    const products = rows.map(toCartProduct);
    const stockByProductId: Record<string, number> = {};
    const otherBranchesStockByProductId: Record<string, number> = {};
    for (const row of rows) {
      stockByProductId[row.id] = row.product_type === 'service' ? SERVICE_STOCK : row.total_stock;
      otherBranchesStockByProductId[row.id] = row.stock_other_branches ?? 0;
    }
    return { products, stockByProductId, otherBranchesStockByProductId, total: query.data?.total ?? 0 };
  }, [query.data]);
  return { ...query, ...browse, isSearching: query.isFetching };
}

const POTENCIADOS_STORAGE = 'pos.potenciados.';

function storedPotenciados(branchId: string | null): Potenciado[] {
  try {
    const raw: unknown = JSON.parse(localStorage.getItem(POTENCIADOS_STORAGE + branchId) ?? '[]');
    return Array.isArray(raw) ? raw.filter((p) => PotenciadoSchema.safeParse(p).success) as Potenciado[] : [];
  } catch {
    return [];
  }
}

/** The back end's list, kept per branch in browser storage for when it cannot be reached. */
export async function potenciadosDeLaSucursal(branchId: string | null): Promise<Record<string, Potenciado>> {
  let list: Potenciado[];
  try {
    list = await fetchPotenciados(branchId);
    try {
      localStorage.setItem(POTENCIADOS_STORAGE + branchId, JSON.stringify(list));
    } catch (error) {
      console.warn('[potenciados] no se pudo guardar la lista:', error instanceof Error ? error.message : error);
    }
  } catch {
    list = storedPotenciados(branchId);
  }
  return Object.fromEntries(list.map((p) => [p.productId, p]));
}

export function usePotenciados(branchId?: string | null) {
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.potenciados(branchId),
    queryFn: () => potenciadosDeLaSucursal(branchId ?? null),
    refetchInterval: MINUTE,
  });
}

export function useProductosParaOfrecer(productIds: readonly string[], branchId?: string | null) {
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.productosParaOfrecer(branchId, productIds),
    queryFn: async (): Promise<CartProduct[]> => {
      if (!productIds.length) return [];
      const rows = await findLocalProductsByIds(sortedIds(productIds), branchId);
      return rows.map(toCartProduct).filter((p) => p.price > 0 && p.stock > 0).sort((a, b) => a.name.localeCompare(b.name));
    },
    refetchInterval: MINUTE,
  });
}

/** One query per line, never cached: a plan always reflects the latest stock. */
export function useLotesAEntregar(lines: readonly LotLine[], branchId?: string | null): Record<string, LotPlan> {
  const results = useQueries({
    queries: lines.map((line) => ({
      ...LOCAL,
      queryKey: counterKeys.lotesAEntregar(branchId, line.productId, line.quantity),
      queryFn: async () => planLotes(await findLotsForProduct(line.productId, branchId, line.quantity), line.quantity),
      staleTime: 0,
      gcTime: 0,
    })),
  });
  const plans: Record<string, LotPlan> = {};
  results.forEach((result, i) => {
    const line = lines[i];
    if (line && result.data) plans[line.productId] = result.data;
  });
  return plans;
}

/** The lots the back end recorded for a posted sale, per line; the fallback when it cannot say. */
export function useLotesDeLaVenta(
  ticketId: string | null | undefined,
  lines: readonly LotLine[],
  fallback?: Record<string, LotPlan>,
  enabled = true,
): Record<string, LotPlan> {
  const query = useQuery({
    queryKey: counterKeys.lotesDeLaVenta(ticketId),
    queryFn: () => fetchLotesDeLaVenta(ticketId ?? ''),
    enabled: enabled && Boolean(ticketId),
    retry: false,
  });
  if (query.data) {
    const plans: Record<string, LotPlan> = {};
    for (const line of lines) {
      const lotes = query.data
        .filter((l) => l.productId === line.productId)
        .map((l) => ({ lote: lotLabel(l.lotNumber), vence: expiryShown(l.expirationDate), cantidad: l.quantity }));
      const taken = lotes.reduce((sum, l) => sum + l.cantidad, 0);
      plans[line.productId] = { lotes, falta: Math.max(0, Math.round((line.quantity - taken) * 1000) / 1000) };
    }
    return plans;
  }
  if (enabled && ticketId && query.isPending) return {};
  return fallback ?? {};
}

export function useUbicacionesDeLaCaja(productIds: readonly string[], branchId?: string | null) {
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.ubicaciones(branchId, productIds),
    queryFn: async () => {
      const found: Record<string, { codigos: string[]; habitual: string | null }> = {};
      if (!branchId || !productIds.length) return found;
      for (const [id, text] of await findLocalLocationTexts(sortedIds(productIds), branchId)) {
        const parsed = parseLocationsText(text);
        if (parsed) found[id] = parsed;
      }
      return found;
    },
    staleTime: MINUTE,
  });
}

export function useClinicalProfile(customerId?: string | null) {
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.clinicalProfile(customerId),
    queryFn: () => clinicalProfile(customerId ?? ''),
    enabled: Boolean(customerId),
    staleTime: MINUTE,
    retry: false,
  });
}

export function useStoreCreditBalance(customerId?: string | null) {
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.storeCredit(customerId),
    queryFn: () => storeCreditBalance(customerId ?? ''),
    enabled: Boolean(customerId),
    staleTime: 30_000,
    retry: false,
  });
}

export { TODAY_REREAD_MS, useEurVesRate, useTodayInCaracas, useUsdVesRate } from '../payments/rate-queries';

export function useReposicionRate() {
  const today = useTodayInCaracas();
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.rate('REPOSICION', today),
    queryFn: async () => {
      const [on, list] = await Promise.all([
        getLocalSetting(CLAVE_BS_A_TASA_DE_REPOSICION), getLocalSetting(CLAVE_TASAS_DE_REPOSICION)]);
      return isTruthySetting(on) ? replacementRateOn(parseReplacementRates(list), today) : null;
    },
    staleTime: MINUTE,
  });
}

export function usePaymentMethods() {
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.paymentMethods,
    queryFn: async () => (await findActiveLocalPaymentMethods()).map(toPaymentMethod),
    staleTime: 5 * MINUTE,
  });
}

export function useChangeConfig() {
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.changeConfig,
    queryFn: async () => {
      const [policy, minBs] = await Promise.all([
        getLocalSetting('change_rounding_policy'), getLocalSettingNumber('min_givable_denomination:VES')]);
      return toChangePolicy(policy, minBs);
    },
    staleTime: 5 * MINUTE,
  });
}

export function useBankAccounts() {
  return useQuery({
    ...LOCAL,
    queryKey: counterKeys.bankAccounts,
    queryFn: async () => (await findActiveLocalBankAccounts()).map(toBankAccount),
    staleTime: 5 * MINUTE,
  });
}
