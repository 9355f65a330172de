// @vitest-environment jsdom
// The customer cache filled as the cashier types a document, over a real pos.db and the
// back-end simulator.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, configure, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { SeedCustomer } from '../../simulators/backend/state';
import { useClientFixture } from '../backend/testing/client-fixture';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { prefetchDocumentOf, useCustomerPrefetch } from './customer-prefetch';
import { useCart } from './use-cart';

const fx = useClientFixture();
useLocalDb();
configure({ asyncUtilTimeout: 10_000 });
beforeEach(() => void vi.spyOn(console, 'info').mockImplementation(() => {}));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const ANA: SeedCustomer = { id: 'c-4', documentType: 'V', documentNumber: '20456789', fullName: 'Andreína Colmenares', customerType: 'retail', isActive: true };
const JOSE: SeedCustomer = { id: 'c-5', documentType: 'V', documentNumber: '9876543', fullName: 'José Salas', customerType: 'retail', isActive: true };
const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
const options = {
  rate: null, paymentMethods: [], igtfRate: 0.03,
  context: { branchId: 'b-1', terminalId: 't-1', cashierName: 'Ana', percibeIgtf: false, tasaReposicion: null },
};

test.each([
  { text: 'v-20.456.789', doc: 'V-20456789' },
  { text: ' E 84123456', doc: 'E-84123456' },
  { text: 'losartan', doc: null },
  { text: '12345678', doc: null },
])('"$text" prefetches $doc', ({ text, doc }) => expect(prefetchDocumentOf(text)).toBe(doc));

test('a typed document fills the cache, and a cached one is not asked again', async () => {
  await fx.sim.control('POST', '/seed', { customers: [ANA, JOSE] });
  const { result, rerender } = renderHook(({ text }) => {
    const cart = useCart(options);
    useCustomerPrefetch(text, cart);
    return cart;
  }, { initialProps: { text: 'V-20456789' }, wrapper });
  await waitFor(() => expect(result.current.customerDb['V-20456789']).toMatchObject({ id: 'c-4', name: 'Andreína Colmenares' }));
  rerender({ text: 'v9876543' });
  await waitFor(() => expect(result.current.customerDb['V-9876543']).toMatchObject({ id: 'c-5', name: 'José Salas' }));
  await fx.sim.control('DELETE', '/requests');
  rerender({ text: 'v-20.456.789' });
  rerender({ text: 'v9876543' });
  expect(await fx.sim.requests()).toEqual([]);
});
