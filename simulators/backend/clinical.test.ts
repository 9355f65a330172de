// The counter's clinical routes over real HTTP on loopback: a create that brings back a
// deactivated customer, an edit the tills then pull, the profile made from the record,
// conditions added at a till, the branch's reservations, and the demo's.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startTestBackend, TEST_BRANCH, testSeed, type TestBackend } from './testing';

const INACTIVE = { id: 'c-2', documentType: 'V', documentNumber: '15789456', fullName: 'José Salcedo', customerType: 'retail', isActive: false };
const ALLERGIC = {
  id: 'c-4', documentType: 'V', documentNumber: '20456789', fullName: 'Andreína Colmenares', customerType: 'retail', isActive: true,
};
const RESERVED = { id: 'rs-1', branchId: TEST_BRANCH, productId: 'p-1', quantity: 2, customerName: 'Andreína', customerDoc: 'V-20456789' };

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed({
    customers: [INACTIVE, ALLERGIC],
    reservations: [RESERVED, { ...RESERVED, id: 'rs-2', branchId: 'b-otra' }, { ...RESERVED, id: 'rs-3', status: 'sold' }],
  }));
});
afterEach(() => sim.close());

test('creating a deactivated customer\'s document brings that customer back with reactivado', async () => {
  const answer = await sim.asTill('POST', '/v1/customers', {
    id: 'local-1', documentType: 'V', documentNumber: '15789456', fullName: 'JOSE SALCEDO', phone: '04145550000', customerType: 'retail',
  });
  expect(answer.status).toBe(200);
  expect(answer.body).toMatchObject({ id: 'c-2', reactivado: true, isActive: true, phone: '04145550000' });
  expect((await sim.asTill('GET', '/v1/customers/by-document/V/15789456')).body.id).toBe('c-2');
  const fresh = await sim.asTill('POST', '/v1/customers', { id: 'local-2', documentType: 'V', documentNumber: '7654321', fullName: 'ANA' });
  expect(fresh.status).toBe(201);
  expect(fresh.body.reactivado).toBeUndefined();
});

test('an edit\'s conditions become the clinical conditions the tills pull, and the profile shows them', async () => {
  const conditions = [{ id: 'cond-1', type: 'allergy', name: 'Penicilina' }, { id: 'cond-6', type: 'chronic', name: 'Diabetes tipo 2' }];
  expect((await sim.asTill('PUT', '/v1/customers/c-4', { conditions, allergies: 'Sulfas', birthDate: '1990-05-01' })).status).toBe(200);
  const pulled = await sim.asTill('GET', '/v1/customers?id=c-4');
  expect(pulled.body.data[0].clinicalConditions).toEqual(conditions);
  const profile = await sim.asTill('GET', '/v1/customers/c-4/clinical-profile');
  expect(profile.body).toMatchObject({
    customer: { id: 'c-4', fullName: 'Andreína Colmenares', documentNumber: '20456789', conditions, birthDate: '1990-05-01' },
    commercial: { purchaseCount: 0, lastPurchase: null },
    alerts: ['Alergias: Penicilina, Sulfas', 'Condiciones: Diabetes tipo 2'],
    pendingPrescriptions: [],
  });
});

test('a condition created at a till joins the list; an unknown type is refused', async () => {
  const created = await sim.asTill('POST', '/v1/clinical-conditions', { type: 'allergy', name: ' Ibuprofeno ' });
  expect(created).toMatchObject({ status: 201, body: { type: 'allergy', name: 'Ibuprofeno', isActive: true } });
  expect((await sim.asTill('GET', '/v1/clinical-conditions')).body.data).toContainEqual(expect.objectContaining({ id: created.body.id }));
  expect((await sim.asTill('POST', '/v1/clinical-conditions', { type: 'otra', name: 'X' })).status).toBe(400);
});

test('the reservations of a branch by status', async () => {
  const active = await sim.asTill('GET', `/v1/reservations?branchId=${TEST_BRANCH}&status=active`);
  expect(active.body.data.map((r: { id: string }) => r.id)).toEqual(['rs-1']);
});

test('the demo sets goods aside for V-20456789 at its branch', async () => {
  const seed = demoData();
  const demo = await startTestBackend(seed);
  try {
    const key = seed.terminals[0]!.apiKey;
    const answer = await demo.asTill('GET', `/v1/reservations?branchId=${seed.branches[0]!.id}&status=active`, undefined, key);
    expect(answer.body.data).toContainEqual(expect.objectContaining({ customerDoc: 'V-20456789', quantity: 2 }));
  } finally {
    await demo.close();
  }
});
