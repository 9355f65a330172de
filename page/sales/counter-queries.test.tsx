// @vitest-environment jsdom
// The counter's queries over real SQLite: the rates follow the Caracas day by themselves,
// and the local reads (methods, accounts, change policy, locations, offers) give the
// screens' records.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { createElement, type ReactNode } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { execute } from '../local-db/db';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import {
  TODAY_REREAD_MS, useBankAccounts, useCatalogBrowse, useChangeConfig, usePaymentMethods, useProductosParaOfrecer, useReposicionRate,
  useUbicacionesDeLaCaja, useUsdVesRate,
} from './counter-queries';

useLocalDb();

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** Polls with the real setTimeout: `waitFor` polls on setInterval, which the day test fakes. */
async function eventually(check: () => void): Promise<void> {
  for (let i = 0; i < 100; i++) {
    try {
      check();
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
  check();
}

function wrapper() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return ({ children }: { children: ReactNode }) => createElement(QueryClientProvider, { client }, children);
}

describe('rates follow the Caracas day', () => {
  test('five seconds before midnight in Caracas the day\'s rate governs; within 10 s the new day\'s', async () => {
    // 03:59:55 UTC is 23:59:55 of Wednesday 16 in Caracas.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    vi.setSystemTime(new Date('2026-12-17T03:59:55Z'));
    await execute(`INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES
      ('r16', 'USD', 'VES', 'BCV', 40, '2026-12-16'), ('r17', 'USD', 'VES', 'manual', 41, '2026-12-17')`);
    await setLocalSetting('pos_bs_a_tasa_de_reposicion', 'si');
    await setLocalSetting('caja.tasas_de_reposicion', JSON.stringify([
      { rate: 50, effectiveDate: '2026-12-16' }, { rate: 52, effectiveDate: '2026-12-17' }]));

    const Wrapper = wrapper();
    const usd = renderHook(() => useUsdVesRate(), { wrapper: Wrapper });
    const replacement = renderHook(() => useReposicionRate(), { wrapper: Wrapper });
    await eventually(() => expect(usd.result.current.data?.rate).toBe(40));
    expect(usd.result.current.data).toMatchObject({ id: 'r16', fechaRequerida: '2026-12-16', diaHabil: true, provisional: false });
    await eventually(() => expect(replacement.result.current.data).toBe(50));

    await vi.advanceTimersByTimeAsync(TODAY_REREAD_MS);
    await eventually(() => expect(usd.result.current.data?.rate).toBe(41));
    expect(usd.result.current.data).toMatchObject({ id: 'r17', currencyFrom: 'USD', currencyTo: 'VES', source: 'manual',
      effectiveDate: '2026-12-17', isOverridden: false, fechaRequerida: '2026-12-17' });
    await eventually(() => expect(replacement.result.current.data).toBe(52));
  });

  test('the replacement rate is null while its switch is off', async () => {
    await setLocalSetting('caja.tasas_de_reposicion', JSON.stringify([{ rate: 50, effectiveDate: '2020-01-01' }]));
    const { result } = renderHook(() => useReposicionRate(), { wrapper: wrapper() });
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(result.current.data).toBeNull();
  });
});

describe('local reads for the payment screens', () => {
  test('active payment methods as records, unreadable custom fields as an empty list', async () => {
    await execute(`INSERT INTO payment_methods (id, code, label, currency, kind, applies_igtf, requires_reference, sort_order,
        custom_fields, commission_debit, fiscal_medium, is_active) VALUES
      ('m1', 'ZELLE', 'Zelle', 'USD', 'transfer', 1, 1, 2, '[{"name":"titular"}]', 1.5, 20, 1),
      ('m2', 'EFECTIVO_BS', 'Efectivo Bs', 'VES', 'cash', 0, 0, 1, 'no es json', 0, NULL, 1),
      ('m3', 'VIEJO', 'Viejo', 'VES', 'cash', 0, 0, 0, '[]', 0, NULL, 0)`);
    const { result } = renderHook(() => usePaymentMethods(), { wrapper: wrapper() });
    await waitFor(() => expect(result.current.data).toHaveLength(2));
    expect(result.current.data).toEqual([
      expect.objectContaining({ code: 'EFECTIVO_BS', isFx: false, customFields: [], fiscalMedium: null, commissionDebit: 0 }),
      expect.objectContaining({ code: 'ZELLE', label: 'Zelle', currency: 'USD', kind: 'transfer', isFx: true, requiresReference: true,
        requiresCardLast4: false, sortOrder: 2, customFields: [{ name: 'titular' }], commissionDebit: 1.5, commissionCredit: 0,
        fiscalMedium: 20, terminalSerial: null }),
    ]);
  });

  test('active bank accounts', async () => {
    await execute(`INSERT INTO bank_accounts (id, bank, account_number, currency, account_type, holder_name, is_active) VALUES
      ('a1', 'Banco Uno', '0102-1', 'VES', 'corriente', 'Farmacia', 1), ('a2', 'Banco Dos', '0105-9', 'VES', 'corriente', NULL, 0)`);
    const { result } = renderHook(() => useBankAccounts(), { wrapper: wrapper() });
    await waitFor(() => expect(result.current.data).toBeDefined());
    expect(result.current.data).toEqual([{ id: 'a1', bank: 'Banco Uno', accountNumber: '0102-1', currency: 'VES',
      accountType: 'corriente', holderName: 'Farmacia', holderDoc: null, phone: null }]);
  });

  test.each([
    { policy: null, min: null, want: { policy: 'store', minBs: 1 } },
    { policy: 'customer', min: '5', want: { policy: 'customer', minBs: 5 } },
    { policy: ' nearest ', min: '0', want: { policy: 'nearest', minBs: 1 } },
    { policy: 'regalar', min: 'diez', want: { policy: 'store', minBs: 1 } },
  ])('change policy $policy / $min', async ({ policy, min, want }) => {
    if (policy !== null) await setLocalSetting('change_rounding_policy', policy);
    if (min !== null) await setLocalSetting('min_givable_denomination:VES', min);
    const { result } = renderHook(() => useChangeConfig(), { wrapper: wrapper() });
    await waitFor(() => expect(result.current.data).toEqual(want));
  });
});

describe('local reads for the sales screen', () => {
  test('browsing the catalogue: cart records, stock here and elsewhere (services never run out), the total', async () => {
    await execute(`INSERT INTO products (id, description, current_price_usd, product_type, search_text) VALUES
      ('ibu', 'Ibuprofeno 400', 2, NULL, 'IBUPROFENO 400'), ('tom', 'Toma de tensión', 1, 'service', 'TOMA DE TENSION')`);
    await execute(`INSERT INTO inventory_lots (id, product_id, branch_id, quantity_available) VALUES
      ('l1', 'ibu', 'b', 4), ('l2', 'ibu', 'other', 6)`);
    const { result, rerender } = renderHook(({ search }) => useCatalogBrowse(search, 'b'), {
      wrapper: wrapper(), initialProps: { search: ' ibu ' } });
    await waitFor(() => expect(result.current.total).toBe(1));
    expect(result.current.products.map((p) => [p.id, p.price, p.stock])).toEqual([['ibu', 2, 4]]);
    expect([result.current.stockByProductId, result.current.otherBranchesStockByProductId]).toEqual([{ ibu: 4 }, { ibu: 6 }]);
    rerender({ search: 'toma' });
    expect(result.current.products.map((p) => p.id)).toEqual(['ibu']);
    await waitFor(() => expect(result.current.stockByProductId).toEqual({ tom: 1_000_000 }));
    expect(result.current.isSearching).toBe(false);
  });

  test('shelf locations of the branch by product, over more ids than one read binds', async () => {
    await execute(`INSERT INTO product_locations (product_id, branch_id, codes, habitual) VALUES
      ('p1', 'b', 'A1,B2', 'A1'), ('p2', 'b', 'C3', NULL), ('p1', 'other', 'Z9', 'Z9')`);
    const ids = [...Array.from({ length: 600 }, (_, i) => `x${i}`), 'p2', 'p1'];
    const { result } = renderHook(() => useUbicacionesDeLaCaja(ids, 'b'), { wrapper: wrapper() });
    await waitFor(() => expect(result.current.data).toBeDefined());
    expect(result.current.data).toEqual({ p1: { codigos: ['A1', 'B2'], habitual: 'A1' }, p2: { codigos: ['C3'], habitual: null } });
  });

  test('products to offer: priced and in stock, by name', async () => {
    await execute(`INSERT INTO products (id, description, current_price_usd) VALUES
      ('z', 'Zinc', 3), ('a', 'Acetaminofén', 2), ('free', 'Sin precio', NULL), ('none', 'Sin stock', 4)`);
    await execute(`INSERT INTO inventory_lots (id, product_id, branch_id, quantity_available) VALUES
      ('l1', 'z', 'b', 1), ('l2', 'a', 'b', 2), ('l3', 'free', 'b', 5)`);
    const { result } = renderHook(() => useProductosParaOfrecer(['z', 'none', 'free', 'a'], 'b'), { wrapper: wrapper() });
    await waitFor(() => expect(result.current.data).toBeDefined());
    expect(result.current.data?.map((p) => [p.id, p.stock])).toEqual([['a', 2], ['z', 1]]);
  });
});
