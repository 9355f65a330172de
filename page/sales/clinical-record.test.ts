// The clinical record and the reservations over a real, migrated pos.db and the back-end
// simulator: conditions listed (kept on the till, read from it offline) and created, an
// edit saved online or queued offline, a refusal, and the reserved-goods warning.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { SeedCustomer } from '../../simulators/backend/state';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { listLocalClinicalConditions } from '../local-db/clinical-conditions';
import { select } from '../local-db/db';
import { upsertLocalCustomers } from '../local-db/customers';
import { useLocalDb } from '../local-db/testing/use-local-db';
import {
  createClinicalCondition, listClinicalConditions, readClinicalProfile, saveClinicalRecord, type ClinicalRecordPatch,
} from './clinical-record';
import { clinicalProfile } from './counter-customers';
import { reservedGoodsText, reservedGoodsWarning, type Reservation } from './reservations';

const fx = useClientFixture();
useLocalDb();
beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const CONDITIONS = [
  { id: 'cond-1', type: 'allergy', name: 'Penicilina', isSeed: true, isActive: true },
  { id: 'cond-5', type: 'chronic', name: 'Asma', isSeed: true, isActive: true },
];
const ANDREINA: SeedCustomer = {
  id: 'c-4', documentType: 'V', documentNumber: '20456789', fullName: 'Andreína Colmenares', customerType: 'retail', isActive: true,
};
const PATCH: ClinicalRecordPatch = {
  allergies: 'Sulfas', chronicConditions: null, conditionIds: ['cond-1'], conditions: [{ id: 'cond-1', type: 'allergy', name: 'Penicilina' }],
  refillRemindersOptOut: true, birthDate: '1990-05-01', email: 'andreina@correo.com', address: null,
};

describe('conditions', () => {
  beforeEach(async () => {
    await fx.sim.control('POST', '/seed', { reference: { clinicalConditions: CONDITIONS } });
  });

  test('listed from the back end and kept on the till, then read from the till offline', async () => {
    expect((await listClinicalConditions()).map((c) => c.name)).toEqual(['Penicilina', 'Asma']);
    await fx.sim.arm({ route: 'GET /v1/clinical-conditions', drop: true });
    expect((await listClinicalConditions()).map((c) => c.id)).toEqual(['cond-1', 'cond-5']);
  });

  test('created on the back end and kept on the till; without it the creation fails', async () => {
    const created = await createClinicalCondition('allergy', 'Ibuprofeno');
    expect(created).toMatchObject({ type: 'allergy', name: 'Ibuprofeno' });
    expect((await listLocalClinicalConditions()).map((c) => c.id)).toContain(created.id);
    await fx.sim.arm({ route: 'POST /v1/clinical-conditions', drop: true });
    await expect(createClinicalCondition('allergy', 'Látex')).rejects.toThrow();
  });
});

describe('saving the record', () => {
  beforeEach(async () => {
    await fx.sim.control('POST', '/seed', { customers: [ANDREINA] });
    await upsertLocalCustomers([{ id: 'c-4', fullName: 'Andreína Colmenares', docType: 'V', document: '20456789' }]);
  });

  test('online: a PUT, and the profile read again shows the change', async () => {
    expect(await saveClinicalRecord('c-4', PATCH)).toBe('online');
    const profile = readClinicalProfile(await clinicalProfile('c-4'));
    expect(profile.customer.conditions).toEqual([{ id: 'cond-1', type: 'allergy', name: 'Penicilina' }]);
    expect(profile.alerts).toEqual(['Alergias: Penicilina, Sulfas']);
    expect(await select('SELECT id FROM pending_customer_updates')).toEqual([]);
  });

  test('offline: kept on the till and queued; the local profile shows it', async () => {
    await fx.sim.arm({ route: 'PUT /v1/customers/:id', drop: true });
    await fx.sim.arm({ route: 'GET /v1/customers/:id/clinical-profile', drop: true });
    expect(await saveClinicalRecord('c-4', PATCH)).toBe('offline');
    const [row] = await select<{ id: string; payload_json: string }>('SELECT id, payload_json FROM pending_customer_updates');
    expect(row?.id).toBe('c-4');
    expect(JSON.parse(row!.payload_json)).toMatchObject({ allergies: 'Sulfas', refillRemindersOptOut: true, email: 'andreina@correo.com' });
    const profile = readClinicalProfile(await clinicalProfile('c-4'));
    expect(profile).toMatchObject({ offline: true, customer: { allergies: 'Sulfas', refillRemindersOptOut: true } });
  });

  test('a refusal throws and keeps nothing', async () => {
    await fx.sim.arm({ route: 'PUT /v1/customers/:id', status: 422, body: { message: 'Fecha inválida.' } });
    await expect(saveClinicalRecord('c-4', PATCH)).rejects.toThrow('Fecha inválida.');
    expect(await select('SELECT id FROM pending_customer_updates')).toEqual([]);
  });
});

describe('reserved goods', () => {
  const held = (over: Partial<Reservation>): Reservation => ({ id: 'r', productId: 'p-1', quantity: 2, customerDoc: 'V-20456789', ...over });

  test.each([
    { name: 'none of the customer', list: [held({ customerDoc: 'V-1' })], customer: { doc: 'V-20456789', name: 'Ana' }, text: null },
    { name: 'two, one by a written-differently document', list: [held({}), held({ id: 'r2', productId: 'p-2', quantity: 1, customerDoc: 'v 20.456.789' })],
      customer: { doc: 'V-20456789', name: 'Ana' },
      text: 'Ana tiene mercancía apartada acá: 2 u. de Losartán · 1 u. de un producto. Véndala desde Reservas, en la barra, para que el apartado se cierre con la venta.' },
    { name: 'a customer without a name', list: [held({})], customer: { doc: 'V20456789', name: ' ' },
      text: 'Este cliente tiene mercancía apartada acá: 2 u. de Losartán. Véndala desde Reservas, en la barra, para que el apartado se cierre con la venta.' },
  ])('$name', ({ list, customer, text }) => expect(reservedGoodsText(list, customer, { 'p-1': 'Losartán' })).toBe(text));

  test('read from the branch\'s active reservations; a failure says nothing', async () => {
    await fx.sim.control('POST', '/seed', { reservations: [{ id: 'rs-1', branchId: TEST_BRANCH, productId: 'p-9', productName: 'Gasa', quantity: 3, customerDoc: 'V-20456789' }] });
    expect(await reservedGoodsWarning(TEST_BRANCH, { doc: 'V-20456789', name: 'Ana' })).toMatch(/^Ana tiene mercancía apartada acá: 3 u. de Gasa\./);
    await fx.sim.arm({ route: 'GET /v1/reservations', status: 500 });
    expect(await reservedGoodsWarning(TEST_BRANCH, { doc: 'V-20456789', name: 'Ana' })).toBeNull();
  });
});
