// @vitest-environment jsdom
// Attaching a typed document to the cart over a real, migrated pos.db and the back-end
// simulator on loopback: the till's copy, the back end's (kept on the till), the bare
// document when the back end is down or does not know it, and a late answer dropped.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, configure, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { Fault } from '../../simulators/backend/faults';
import type { SeedCustomer } from '../../simulators/backend/state';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { upsertLocalCustomers } from '../local-db/customers';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { useCustomerAttach, type AttachNotice } from './customer-attach';
import { useCart } from './use-cart';

const fx = useClientFixture();
useLocalDb();
// SQLite answers slowly on a loaded machine: wait for outcomes, never time them.
configure({ asyncUtilTimeout: 10_000 });

const BY_DOCUMENT = 'GET /v1/customers/by-document/:type/:number';
const COMPANY: SeedCustomer = {
  id: 'c-empresa', documentType: 'J', documentNumber: '305678910', fullName: 'Clínica Los Samanes, C.A.', phone: '0212-5550101',
  customerType: 'corporativo', isActive: true, creditLimitUsd: 500, creditDays: 30, balanceUsd: 120.5,
};
const COMPANY_ATTACHED = {
  id: 'c-empresa', doc: 'J-305678910', name: 'Clínica Los Samanes, C.A.', phone: '0212-5550101', type: 'Corporativo',
  creditLimitUsd: 500, outstandingBalanceUsd: 120.5, creditDays: 30,
};
const UNKNOWN = (doc: string) => ({ doc, name: 'Nuevo Cliente', type: 'Nuevo' });
const OFFLINE = 'Sin internet y cliente V-12345678 no está en cache local. La venta seguirá como anónima.';
const NOT_FOUND = 'Cliente V-12345678 no encontrado. Regístrelo para asociarlo a la venta: si estaba desactivado, se reactiva su ficha.';

const options = {
  rate: null, paymentMethods: [], igtfRate: 0.03,
  context: { branchId: 'b-1', terminalId: 't-1', cashierName: 'Ana', percibeIgtf: false, tasaReposicion: null },
};

let client: QueryClient;
beforeEach(() => {
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  localStorage.clear();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;

function renderCounter() {
  return renderHook(() => {
    const cart = useCart(options);
    return { cart, attach: useCustomerAttach(cart) };
  }, { wrapper });
}

const requested = async () => (await fx.sim.requests()).map((r) => `${r.method} ${r.path}${r.query}`);

test.each<{
  name: string; pick: 'known' | 'new'; typed: string; onBackend?: SeedCustomer; fault?: Fault;
  customer: object; notice: AttachNotice;
}>([
  { name: 'a customer only on the back end', pick: 'known', typed: 'j305678910', onBackend: COMPANY,
    customer: COMPANY_ATTACHED, notice: { level: 'success', text: 'Cliente asociado: Clínica Los Samanes, C.A.' } },
  { name: 'a "new" document the back end knows', pick: 'new', typed: 'J-305678910', onBackend: COMPANY,
    customer: COMPANY_ATTACHED, notice: { level: 'success', text: 'Cliente ya registrado: Clínica Los Samanes, C.A.' } },
  { name: 'the back end unreachable', pick: 'known', typed: 'v12345678', fault: { route: BY_DOCUMENT, drop: true },
    customer: UNKNOWN('V-12345678'), notice: { level: 'warning', text: OFFLINE, durationMs: 6000 } },
  { name: 'the back end failing', pick: 'known', typed: 'V-12345678', fault: { route: BY_DOCUMENT, status: 503 },
    customer: UNKNOWN('V-12345678'), notice: { level: 'warning', text: OFFLINE, durationMs: 6000 } },
  { name: 'a document known nowhere', pick: 'known', typed: 'V-12.345.678',
    customer: UNKNOWN('V-12345678'), notice: { level: 'warning', text: NOT_FOUND, durationMs: 6000 } },
  { name: 'a text that is no document', pick: 'known', typed: ' Mostrador ',
    customer: UNKNOWN('Mostrador'), notice: { level: 'info', text: 'Cliente asociado localmente (Mostrador).' } },
])('$name ($pick pick of "$typed")', async ({ pick, typed, onBackend, fault, customer, notice }) => {
  if (onBackend) await fx.sim.control('POST', '/seed', { customers: [onBackend] });
  if (fault) await fx.sim.arm(fault);
  const { result } = renderCounter();
  let said: AttachNotice | null = null;
  await act(async () => {
    said = await (pick === 'new' ? result.current.attach.attachNewDocument(typed) : result.current.attach.attachByDocument(typed));
  });
  expect(said).toEqual(notice);
  expect(result.current.cart.customer).toEqual(customer);
  expect(result.current.attach.attaching).toBe(false);
});

// A valid document picked as new: looked up again (failures ignored), brought back when
// deactivated, else its registration form opens.
test.each<{ name: string; onBackend?: SeedCustomer; fault?: Fault; customer: object | null; notice: AttachNotice | null; registering: string | null }>([
  { name: 'known nowhere opens the registration', customer: null, notice: null, registering: 'V-12345678' },
  { name: 'the back end failing opens the registration', fault: { route: BY_DOCUMENT, status: 503 }, customer: null, notice: null,
    registering: 'V-12345678' },
  { name: 'a deactivated customer is brought back',
    onBackend: { id: 'c-viejo', documentType: 'V', documentNumber: '12345678', fullName: 'Pedro Pérez', customerType: 'retail', isActive: false },
    customer: { id: 'c-viejo', doc: 'V-12345678', name: 'Pedro Pérez', type: 'Nuevo', reactivado: true },
    notice: { level: 'info', text: 'Este cliente estaba desactivado: se reactivó.', durationMs: 6000 }, registering: null },
])('a "new" document: $name', async ({ onBackend, fault, customer, notice, registering }) => {
  if (onBackend) await fx.sim.control('POST', '/seed', { customers: [onBackend] });
  if (fault) await fx.sim.arm(fault);
  const { result } = renderCounter();
  let said: AttachNotice | null = null;
  await act(async () => {
    said = await result.current.attach.attachNewDocument('V-12345678');
  });
  expect(said).toEqual(notice);
  expect(result.current.cart.customer).toMatchObject(customer ?? {});
  if (!customer) expect(result.current.cart.customer).toBeNull();
  expect(result.current.attach.registering).toBe(registering);
});

test('registering attaches the customer and closes the form; a refusal keeps it open', async () => {
  const { result } = renderCounter();
  await act(async () => void (await result.current.attach.attachNewDocument('V-12345678')));
  await fx.sim.arm({ route: 'POST /v1/customers', status: 422, body: { message: 'Nombre inválido.' }, times: 1 });
  await act(async () => void (await result.current.attach.register({ doc: 'V-12345678', name: 'pedro pérez' })));
  expect(result.current.attach.registering).toBe('V-12345678');
  expect(result.current.cart.customer).toBeNull();
  await act(async () => void (await result.current.attach.register({ doc: 'V-12345678', name: 'pedro pérez' })));
  expect(result.current.attach.registering).toBeNull();
  expect(result.current.cart.customer).toMatchObject({ doc: 'V-12345678', name: 'PEDRO PÉREZ', type: 'Nuevo' });
});

test('a customer on the till is attached without asking the back end', async () => {
  await upsertLocalCustomers([{
    id: 'local-1', fullName: 'María Ugarte', docType: 'V', document: '8456123', customerType: 'frecuente', creditLimitUsd: 0, creditDays: 15, defaultDiscountPercent: 5,
  }]);
  const { result } = renderCounter();
  let said: AttachNotice | null = null;
  await act(async () => {
    said = await result.current.attach.attachByDocument('v8456123');
  });
  expect(said).toEqual({ level: 'success', text: 'Cliente asociado: María Ugarte' });
  expect(result.current.cart.customer).toEqual({
    id: 'local-1', doc: 'V-8456123', name: 'María Ugarte', type: 'Frecuente', creditLimitUsd: 0, creditDays: 15, defaultDiscountPercent: 5,
  });
  expect(await requested()).toEqual([]);
});

test('a customer brought from the back end is kept on the till, and the next attach is local', async () => {
  await fx.sim.control('POST', '/seed', { customers: [COMPANY] });
  const { result } = renderCounter();
  await act(async () => void (await result.current.attach.attachByDocument('J-305678910')));
  await waitFor(async () =>
    expect(await select('SELECT id, full_name FROM customers')).toEqual([{ id: 'c-empresa', full_name: 'Clínica Los Samanes, C.A.' }]));
  act(() => result.current.cart.removeCustomer());
  await fx.sim.control('DELETE', '/requests');
  await act(async () => void (await result.current.attach.attachByDocument('J-305678910')));
  expect(result.current.cart.customer?.id).toBe('c-empresa');
  expect(await requested()).toEqual([]);
});

test('a look-up that answers after a later document was typed is dropped', async () => {
  await fx.sim.control('POST', '/seed', { customers: [COMPANY] });
  await fx.sim.arm({ route: BY_DOCUMENT, delayMs: 400, times: 1 });
  const { result } = renderCounter();
  let first: Promise<AttachNotice | null> = Promise.resolve(null);
  let second: AttachNotice | null = null;
  await act(async () => {
    first = result.current.attach.attachByDocument('J-305678910');
    second = await result.current.attach.attachByDocument('V-12345678');
    expect(await first).toBeNull();
  });
  expect(second).toMatchObject({ text: NOT_FOUND });
  expect(result.current.cart.customer).toEqual(UNKNOWN('V-12345678'));
});
