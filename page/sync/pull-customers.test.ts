// The customer pull against the back-end simulator on loopback, over a real pos.db: keyset
// pages with their checkpoint, the old numbered pages, the queued clinical edits.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { findLocalCustomerById, countLocalCustomers, saveClinicalPatchOffline } from '../local-db/customers';
import { leerMarca } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { customerCheckpointMark, pullCustomers, traerClienteALaCaja } from './pull-customers';
import { getsOf, seedCatalogue } from './testing/pull-fixture';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

const CUSTOMERS = '/v1/customers';
const customerId = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const wireCustomer = (n: number, over: Record<string, unknown> = {}) => ({
  id: customerId(n), fullName: `Cliente ${n}`, documentType: 'V', documentNumber: String(10_000_000 + n), isActive: true,
  creditLimitUsd: '25', storeCreditUsd: null, clinicalConditions: [], ...over,
});
const seedCustomers = (count: number) =>
  seedCatalogue(fx, { customers: Array.from({ length: count }, (_, i) => wireCustomer(i + 1)) });

describe('keyset pages', () => {
  test('a first pull failing on page 3 resumes from "a-medias" on the next pull and clears it', async () => {
    await seedCustomers(2500);
    await fx.sim.arm({ route: 'GET /v1/customers', status: 500, times: 1, queryIncludes: `afterId=${customerId(2000)}` });
    await expect(pullCustomers(TEST_BRANCH, false)).rejects.toThrow();
    expect(await countLocalCustomers()).toBe(2000);
    const checkpoint = JSON.parse((await leerMarca(customerCheckpointMark(TEST_BRANCH))) ?? '{}') as Record<string, unknown>;
    expect(checkpoint.cursor).toBe(customerId(2000));
    expect(await leerMarca(`delta:customers:${TEST_BRANCH}`)).toBeNull();

    await fx.sim.control('DELETE', '/requests');
    expect(await pullCustomers(TEST_BRANCH, false)).toBe(500);
    const [resumed] = await getsOf(fx, CUSTOMERS);
    expect(resumed?.get('afterId')).toBe(customerId(2000));
    expect(resumed?.has('updatedSince')).toBe(false);
    expect(await countLocalCustomers()).toBe(2500);
    expect(await leerMarca(customerCheckpointMark(TEST_BRANCH))).toBe('');
    expect(await leerMarca(`delta:customers:${TEST_BRANCH}:completa`)).toBe(checkpoint.asOf);
  });

  test('the next pull asks only what changed since the cursor', async () => {
    await seedCustomers(3);
    await pullCustomers(TEST_BRANCH, false);
    const cursor = await leerMarca(`delta:customers:${TEST_BRANCH}`);
    await pullCustomers(TEST_BRANCH, false);
    const [first, second] = await getsOf(fx, CUSTOMERS);
    expect(first?.get('afterId')).toBe('00000000-0000-0000-0000-000000000000');
    expect(first?.get('limit')).toBe('1000');
    expect(first?.get('isActive')).toBe('todos');
    expect(cursor).toMatch(/^\d{4}-\d\d-\d\dT/);
    expect(second?.get('updatedSince')).toBe(cursor);
  });

  test('an answer without "siguiente" switches to numbered pages of 500', async () => {
    await seedCustomers(1200);
    await fx.sim.control('POST', '/catalogue/paging', { customers: 'numbered' });
    expect(await pullCustomers(TEST_BRANCH, false)).toBe(1200);
    const pages = (await getsOf(fx, CUSTOMERS)).slice(1).map((q) => [q.get('page'), q.get('limit')]);
    expect(pages).toEqual([['1', '500'], ['2', '500'], ['3', '500']]);
    expect(await countLocalCustomers()).toBe(1200);
  });
});

describe('what is stored', () => {
  test('numbers as text are read, clinical conditions kept, and a queued clinical edit survives the pull', async () => {
    await seedCatalogue(fx, { customers: [wireCustomer(1, {
      allergies: 'Penicilina', clinicalConditions: [{ id: 'cc-1', type: 'cronica', name: 'Hipertensión' }], creditDays: '15',
    })] });
    await pullCustomers(TEST_BRANCH, false);
    await saveClinicalPatchOffline(customerId(1), { allergies: 'Sulfas', chronicConditions: null, birthDate: null });
    await pullCustomers(TEST_BRANCH, true);
    expect(await findLocalCustomerById(customerId(1))).toMatchObject({
      allergies: 'Sulfas', credit_limit_usd: 25, store_credit_usd: 0, credit_days: 15,
      conditions_json: JSON.stringify([{ id: 'cc-1', type: 'cronica', name: 'Hipertensión' }]),
    });
  });

  test('one customer brought to the till comes with their open prescriptions', async () => {
    await seedCatalogue(fx, {
      customers: [wireCustomer(1), wireCustomer(2)],
      prescriptions: [
        { id: 'r-1', customerId: customerId(2), status: 'active', items: [{ id: 'ri-1', productId: 'p-1', quantityPrescribed: 30, quantityDispensed: 0 }] },
        { id: 'r-2', customerId: customerId(2), status: 'fully_dispensed', items: [] },
      ],
    });
    await traerClienteALaCaja(customerId(2));
    expect((await findLocalCustomerById(customerId(2)))?.full_name).toBe('Cliente 2');
    expect(await findLocalCustomerById(customerId(1))).toBeNull();
    expect(await import('../local-db/db').then((m) => m.select('SELECT id FROM prescriptions'))).toEqual([{ id: 'r-1' }]);
    // A later pull rewrites the customer that prescriptions now point at.
    expect(await pullCustomers(TEST_BRANCH, true)).toBe(2);
  });
});
