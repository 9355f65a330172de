// The counter's customer functions over a real, migrated pos.db and the back-end
// simulator on loopback: local and remote look-ups, reactivation, creation online and
// offline, and the refusals that must reach the cashier.
import { describe, expect, test, vi } from 'vitest';
import type { SeedCustomer } from '../../simulators/backend/state';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { upsertLocalCustomers } from '../local-db/customers';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { CHECK_DIGIT_MESSAGE } from './customer-document';
import {
  customerCreditInfo, customerTypeLabel, ensureCustomer, findCustomerByDocument, reactivateInactiveCustomer,
} from './customers-at-counter';

const fx = useClientFixture();
const db = useLocalDb();

const FREQUENT: SeedCustomer = { id: 'c-frecuente', documentType: 'V', documentNumber: '8456123', fullName: 'María Fernanda Ugarte', phone: '0414-5550123', customerType: 'frecuente', isActive: true, creditLimitUsd: 0, creditDays: 15, defaultDiscountPercent: 5 };
const INACTIVE: SeedCustomer = { id: 'c-inactivo', documentType: 'V', documentNumber: '15789456', fullName: 'José Gregorio Salcedo', customerType: 'retail', isActive: false };
const COMPANY: SeedCustomer = { id: 'c-empresa', documentType: 'J', documentNumber: '305678910', fullName: 'Clínica Los Samanes, C.A.', email: 'compras@samanes.demo', customerType: 'corporativo', isActive: true, creditLimitUsd: 500, creditDays: 30, balanceUsd: 120.5 };

async function seedBackend(...customers: SeedCustomer[]) {
  await fx.sim.control('POST', '/seed', { customers });
}

/** The requests the till made, as "METHOD path?query". */
async function requested(): Promise<string[]> {
  return (await fx.sim.requests()).map((r) => `${r.method} ${r.path}${r.query}`);
}

const localRows = () => select<Record<string, unknown>>('SELECT id, full_name, doc_type, document, phone, email, is_active FROM customers ORDER BY id');
const queued = async () =>
  (await select<{ id: string; payload_json: string }>('SELECT id, payload_json FROM pending_customers ORDER BY rowid'))
    .map((r) => ({ id: r.id, payload: JSON.parse(r.payload_json) as unknown }));

const quiet = () => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
};

test.each([
  { type: 'frecuente', label: 'Frecuente' },
  { type: 'corporativo', label: 'Corporativo' },
  { type: 'retail', label: 'Nuevo' },
  { type: null, label: 'Nuevo' },
  { type: 'Frecuente', label: 'Nuevo' },
])('customerTypeLabel($type) = $label', ({ type, label }) => expect(customerTypeLabel(type)).toBe(label));

describe('findCustomerByDocument', () => {
  test.each(['V-8456123', 'v-8.456.123', 'V.8.456.123', ' v 8456123 '])('"%s" finds the till\'s customer without asking the back end', async (document) => {
    await upsertLocalCustomers([{ id: 'local-1', fullName: 'María Ugarte', docType: 'V', document: '8456123', phone: '0414', customerType: 'frecuente', creditLimitUsd: 0, creditDays: 15, defaultDiscountPercent: 5 }]);
    expect(await findCustomerByDocument(document)).toEqual({
      id: 'local-1', doc: 'V-8456123', name: 'María Ugarte', phone: '0414', type: 'Frecuente',
      creditLimitUsd: 0, creditDays: 15, defaultDiscountPercent: 5,
    });
    expect(await requested()).toEqual([]);
  });

  test('a customer only on the back end comes with its debt and is kept on the till, so the next look-up is local', async () => {
    await seedBackend(COMPANY);
    expect(await findCustomerByDocument('j-30567891-0')).toEqual({
      id: 'c-empresa', doc: 'J-305678910', name: 'Clínica Los Samanes, C.A.', email: 'compras@samanes.demo', type: 'Corporativo',
      creditLimitUsd: 500, outstandingBalanceUsd: 120.5, creditDays: 30,
    });
    await vi.waitFor(async () => expect(await localRows()).toEqual([
      { id: 'c-empresa', full_name: 'Clínica Los Samanes, C.A.', doc_type: 'J', document: '305678910', phone: null, email: 'compras@samanes.demo', is_active: 1 },
    ]));
    await fx.sim.control('DELETE', '/requests');
    expect((await findCustomerByDocument('J-305678910'))?.id).toBe('c-empresa');
    expect(await requested()).toEqual([]);
  });

  test('a credit limit of 0 asks nothing about the balance', async () => {
    await seedBackend(FREQUENT);
    expect(await findCustomerByDocument('V-8456123')).toMatchObject({ creditLimitUsd: 0, defaultDiscountPercent: 5, type: 'Frecuente' });
    expect(await requested()).toEqual(['GET /v1/customers/by-document/V/8456123']);
  });

  test('a failed balance leaves the debt absent, not 0', async () => {
    quiet();
    await seedBackend(COMPANY);
    await fx.sim.arm({ route: 'GET /v1/accounts-receivable/balance', status: 500 });
    const customer = await findCustomerByDocument('J-305678910');
    expect(customer).toMatchObject({ id: 'c-empresa', creditLimitUsd: 500 });
    expect(customer).not.toHaveProperty('outstandingBalanceUsd');
  });

  test('an inactive customer is found only when asked for, on the till and on the back end', async () => {
    quiet();
    await seedBackend(INACTIVE);
    expect(await findCustomerByDocument('V-15789456')).toBeNull();
    expect((await findCustomerByDocument('V-15789456', { conInactivos: true }))?.id).toBe('c-inactivo');
    expect(await requested()).toEqual([
      'GET /v1/customers/by-document/V/15789456',
      'GET /v1/customers/by-document/V/15789456?conInactivos=true',
    ]);
  });

  test.each([
    { name: 'no document form', document: 'Ana', fault: undefined },
    { name: 'not on the back end', document: 'V-999999', fault: undefined },
    { name: 'the back end unreachable', document: 'V-999999', fault: { route: 'GET /v1/customers/by-document/:type/:number', drop: true } },
  ])('$name: none, never an error', async ({ document, fault }) => {
    quiet();
    if (fault) await fx.sim.arm(fault);
    expect(await findCustomerByDocument(document)).toBeNull();
  });
});

test('customerCreditInfo: a limit given as text counts; none asks nothing', async () => {
  await seedBackend(COMPANY);
  expect(await customerCreditInfo('c-empresa', '500.00')).toEqual({ creditLimitUsd: 500, outstandingBalanceUsd: 120.5 });
  expect(await customerCreditInfo('c-empresa', null)).toEqual({});
  expect(await requested()).toEqual(['GET /v1/accounts-receivable/balance?customerId=c-empresa']);
});

describe('reactivateInactiveCustomer', () => {
  const inactiveOnTill = () => upsertLocalCustomers([{ id: 'c-inactivo', fullName: 'José Gregorio Salcedo', docType: 'V', document: '15789456', isActive: false }]);

  test('an inactive customer on the till is restored on the back end and answered reactivated', async () => {
    await seedBackend(INACTIVE);
    await inactiveOnTill();
    expect(await reactivateInactiveCustomer('v-15.789.456')).toEqual({
      id: 'c-inactivo', doc: 'V-15789456', name: 'José Gregorio Salcedo', type: 'Nuevo', creditLimitUsd: 0, creditDays: 30, reactivado: true,
    });
    expect((await localRows())[0]).toMatchObject({ id: 'c-inactivo', is_active: 1 });
    expect(await queued()).toEqual([]);
    expect(await requested()).toContain('PATCH /v1/customers/c-inactivo/restore');
  });

  test('an inactive customer known only to the back end is restored too', async () => {
    await seedBackend(INACTIVE);
    expect(await reactivateInactiveCustomer('V-15789456')).toMatchObject({ id: 'c-inactivo', name: 'José Gregorio Salcedo', reactivado: true });
  });

  test('an active customer has nothing to reactivate', async () => {
    await upsertLocalCustomers([{ id: 'c-1', fullName: 'Ana', docType: 'V', document: '8456123' }]);
    expect(await reactivateInactiveCustomer('V-8456123')).toBeNull();
    expect(await requested()).toEqual([]);
  });

  test('without a connection the reactivation is queued and the customer usable at once', async () => {
    quiet();
    await inactiveOnTill();
    await fx.sim.arm({ route: 'PATCH /v1/customers/:id/restore', drop: true });
    expect(await reactivateInactiveCustomer('V-15789456')).toMatchObject({ id: 'c-inactivo', reactivado: true });
    expect((await localRows())[0]).toMatchObject({ is_active: 1 });
    expect(await queued()).toEqual([{ id: 'c-inactivo', payload: { id: 'c-inactivo', reactivar: true } }]);
  });

  test('a refusal is the back end\'s answer: the customer stays inactive and its text reaches the caller', async () => {
    await inactiveOnTill();
    await fx.sim.arm({ route: 'PATCH /v1/customers/:id/restore', status: 409, body: { message: 'El cliente fue fusionado con otra ficha.' } });
    await expect(reactivateInactiveCustomer('V-15789456')).rejects.toThrow('El cliente fue fusionado con otra ficha.');
    expect((await localRows())[0]).toMatchObject({ is_active: 0 });
    expect(await queued()).toEqual([]);
  });
});

describe('ensureCustomer', () => {
  test('a new customer is created on the back end with the trimmed fields', async () => {
    const customer = await ensureCustomer('v-12.345.678', '  Ana Pérez ', ' 0414-1112233 ', '  ', ' Calle 2 ');
    expect(customer).toEqual({ id: expect.any(String), doc: 'V-12345678', name: 'Ana Pérez', phone: '0414-1112233', address: 'Calle 2', type: 'Nuevo' });
    const post = (await fx.sim.requests()).find((r) => r.method === 'POST');
    expect(post).toMatchObject({ path: '/v1/customers', idempotencyKey: expect.any(String) });
    expect(post?.body).toEqual({ documentType: 'V', documentNumber: '12345678', fullName: 'Ana Pérez', phone: '0414-1112233', address: 'Calle 2', customerType: 'retail' });
    const records = (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[]>;
    expect(records.customers?.[0]?.id).toBe(customer?.id);
  });

  test('a document already on the till, in any accepted form, is answered without creating anything', async () => {
    await upsertLocalCustomers([{ id: 'c-1', fullName: 'María', docType: 'V', document: '8456123' }]);
    expect((await ensureCustomer('v.8.456.123', 'Otra'))?.id).toBe('c-1');
    expect(await requested()).toEqual([]);
  });

  test('an inactive customer is reactivated instead of created again', async () => {
    await seedBackend(INACTIVE);
    expect(await ensureCustomer('V-15789456', 'José')).toMatchObject({ id: 'c-inactivo', reactivado: true });
    expect((await requested()).filter((r) => r.startsWith('POST'))).toEqual([]);
  });

  test('with the connection dropped the customer is made on the till, phone included, and queued', async () => {
    quiet();
    await fx.sim.arm({ route: 'POST /v1/customers', drop: true });
    const customer = await ensureCustomer('V-12345678', 'Ana Pérez', ' 0414-1112233 ', 'ana@correo.ve', '');
    expect(customer).toEqual({ id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/), doc: 'V-12345678', name: 'Ana Pérez', phone: '0414-1112233', email: 'ana@correo.ve', type: 'Nuevo' });
    const id = customer!.id!;
    expect(await localRows()).toEqual([{ id, full_name: 'Ana Pérez', doc_type: 'V', document: '12345678', phone: '0414-1112233', email: 'ana@correo.ve', is_active: 1 }]);
    expect(await queued()).toEqual([{ id, payload: { id, documentType: 'V', documentNumber: '12345678', fullName: 'Ana Pérez', phone: '0414-1112233', email: 'ana@correo.ve', customerType: 'retail' } }]);
    // The creation tried under the same key the queue will use.
    expect((await fx.sim.requests()).find((r) => r.method === 'POST')?.idempotencyKey).toBe(id);
    expect(await findCustomerByDocument('V-12345678')).toMatchObject({ id, phone: '0414-1112233' });
  });

  test('an offline creation whose local writes fail fails with the local problem, leaving no row', async () => {
    quiet();
    await fx.sim.arm({ route: 'POST /v1/customers', drop: true });
    db().connect().exec('DROP TABLE pending_customers');
    await expect(ensureCustomer('V-12345678', 'Ana Pérez')).rejects.toThrow(
      'No se pudo registrar el cliente en esta caja: la base de datos del equipo no respondió. Intente de nuevo.');
    expect(await localRows()).toEqual([]);
  });

  test.each([
    { name: 'a blank name', document: 'V-12345678', fullName: '   ' },
    { name: 'no document form', document: 'Ana', fullName: 'Ana' },
  ])('$name: none, and nothing is created', async ({ document, fullName }) => {
    quiet();
    expect(await ensureCustomer(document, fullName)).toBeNull();
    expect((await requested()).filter((r) => r.startsWith('POST'))).toEqual([]);
  });

  test('an invalid document fails with its reason', async () => {
    quiet();
    await expect(ensureCustomer('V-123456782', 'Ana')).rejects.toThrow(CHECK_DIGIT_MESSAGE);
  });

  test('a 422 of the back end throws its text and creates nothing here', async () => {
    quiet();
    await fx.sim.arm({ route: 'POST /v1/customers', status: 422, body: { message: 'El documento ya pertenece a otro cliente.' } });
    await expect(ensureCustomer('V-12345678', 'Ana')).rejects.toThrow('El documento ya pertenece a otro cliente.');
    expect(await localRows()).toEqual([]);
    expect(await queued()).toEqual([]);
  });
});
