// The counter's prescriptions over a real, migrated pos.db and the back-end simulator on
// loopback: made online and kept on the till, made offline and queued, the expiry of
// each kind, the duplicate controlled number, a refusal that stores nothing, and the ids.
import { describe, expect, test, vi } from 'vitest';
import type { SeedProduct } from '../../simulators/backend/state';
import { testSeed } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { upsertLocalCustomers } from '../local-db/customers';
import { upsertLocalPrescriptions } from '../local-db/prescriptions';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { createPrescription, DUPLICATE_CONTROLLED_TEXT, loadActivePrescriptions, type NewPrescriptionRequest } from './prescriptions';

const product = (id: string, name: string, isControlled: boolean): SeedProduct => ({
  id, sku: id.toUpperCase(), name, activeIngredient: '', presentation: 'tabletas', maker: 'Lab', barcodes: [], priceUsd: 5,
  taxType: 'exento', requiresPrescription: true, isControlled, isActive: true,
});
const fx = useClientFixture(() => testSeed({ products: [product('p-clona', 'Clonazepam 2 mg', true), product('p-losa', 'Losartán 50 mg', false)] }));
useLocalDb();

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const ISSUED = '2026-03-02T15:00:00.000Z';
const DROP = { route: 'POST /v1/prescriptions', drop: true };

async function withCustomer() {
  await upsertLocalCustomers([{ id: 'c-1', fullName: 'María Ugarte', docType: 'V', document: '8456123', customerType: 'retail', creditLimitUsd: 0 }]);
}

const request = (extra: Partial<NewPrescriptionRequest> = {}): NewPrescriptionRequest => ({
  customerId: 'c-1', doctorName: '  dra. ana pérez ', doctorIdNumber: 'V-8765432', doctorMpps: '12345', prescriptionNumber: 'R-100',
  patientName: 'maría ugarte', patientDocument: 'V-8456123', notes: ' en ayunas ', issuedAt: ISSUED, conControlado: true,
  items: [{ productId: 'p-clona', quantityPrescribed: 3, posology: ' 1 al día ' }], ...extra,
});

const posted = async () => (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/prescriptions');
const queued = async () => (await select<{ id: string; payload_json: string; sync_status: string }>('SELECT id, payload_json, sync_status FROM pending_prescriptions'))
  .map((r) => ({ id: r.id, status: r.sync_status, payload: JSON.parse(r.payload_json) as Record<string, unknown> }));
const stored = () => select<Record<string, unknown>>('SELECT id, status, expires_at, doctor_name, prescription_number FROM prescriptions ORDER BY rowid');
const storedItems = () => select<Record<string, unknown>>('SELECT id, product_id, quantity_prescribed, quantity_dispensed FROM prescription_items ORDER BY rowid');

describe('createPrescription online', () => {
  test('posts new ids and upper-cased texts without conControlado, and keeps the answer on the till', async () => {
    await withCustomer();
    const created = await createPrescription(request({ issuedAt: new Date().toISOString() }));
    const [sent] = await posted();
    const body = sent?.body as Record<string, any>;
    expect(body).toMatchObject({
      id: created.id, customerId: 'c-1', doctorName: 'DRA. ANA PÉREZ', notes: 'EN AYUNAS', patientName: 'MARÍA UGARTE', enLinea: true,
      items: [{ id: created.items[0]?.id, productId: 'p-clona', quantityPrescribed: 3, posology: '1 AL DÍA' }],
    });
    expect(body).not.toHaveProperty('conControlado');
    expect(sent?.idempotencyKey).toBe(created.id);
    expect([created.id, created.items[0]?.id].every((id) => UUID_V4.test(id ?? ''))).toBe(true);
    // The counter reads it at once, before any pull, and nothing is queued.
    expect((await loadActivePrescriptions('c-1')).map((p) => p.id)).toEqual([created.id]);
    expect(await queued()).toEqual([]);
  });

  test('ids come from crypto, never Math.random', async () => {
    await withCustomer();
    const random = vi.spyOn(Math, 'random');
    const uuid = vi.spyOn(crypto, 'randomUUID');
    const created = await createPrescription(request({ items: [{ productId: 'p-clona', quantityPrescribed: 1 }, { productId: 'p-losa', quantityPrescribed: 2 }] }));
    expect(random).not.toHaveBeenCalled();
    expect(uuid).toHaveBeenCalledTimes(3);
    expect(created.items.map((i) => i.id)).toEqual(uuid.mock.results.slice(1).map((r) => r.value));
  });

  test.each([
    { name: 'a refusal', fault: { route: 'POST /v1/prescriptions', status: 422, body: { message: 'Médico no habilitado.' } }, message: 'Médico no habilitado.' },
    { name: 'a repeated controlled number on the server', fault: null, message: 'ya está registrado para este médico' },
  ])('$name of the back end reaches the caller and stores nothing', async ({ fault, message }) => {
    await withCustomer();
    if (fault) await fx.sim.arm(fault);
    else await createPrescription(request());
    const before = await stored();
    await expect(createPrescription(request())).rejects.toThrow(message);
    expect(await stored()).toEqual(before);
    expect(await queued()).toEqual([]);
  });
});

describe('createPrescription with the back end unreachable', () => {
  test.each([
    { name: 'with a controlled drug expires 5 days after issue', conControlado: true, expires: '2026-03-07T15:00:00.000Z' },
    { name: 'without one expires 30 days after issue', conControlado: false, expires: '2026-04-01T15:00:00.000Z' },
  ])('$name, stored "active" with nothing dispensed and queued with the online body', async ({ conControlado, expires }) => {
    await withCustomer();
    await fx.sim.arm(DROP);
    const created = await createPrescription(request({ conControlado }));
    expect(created).toMatchObject({ status: 'active', expiresAt: expires, items: [{ quantityDispensed: 0, quantityPrescribed: 3 }] });
    expect(await stored()).toEqual([{ id: created.id, status: 'active', expires_at: expires, doctor_name: 'DRA. ANA PÉREZ', prescription_number: 'R-100' }]);
    expect(await storedItems()).toEqual([{ id: created.items[0]?.id, product_id: 'p-clona', quantity_prescribed: 3, quantity_dispensed: 0 }]);
    const [sent] = await posted();
    expect(await queued()).toEqual([{ id: created.id, status: 'pending', payload: { ...(sent?.body as object), enLinea: false } }]);
  });

  test('a given expiry is kept', async () => {
    await withCustomer();
    await fx.sim.arm(DROP);
    expect((await createPrescription(request({ expiresAt: '2026-03-04T00:00:00.000Z' }))).expiresAt).toBe('2026-03-04T00:00:00.000Z');
  });

  test.each([
    { name: 'the same controlled number for the same physician (id written otherwise) is refused', extra: { doctorIdNumber: 'v-8.765.432', prescriptionNumber: ' r-100 ' }, refused: true },
    { name: 'the same number for another physician is accepted', extra: { doctorIdNumber: 'V-1234567' }, refused: false },
    { name: 'the same number of an ordinary prescription is accepted', extra: { conControlado: false }, refused: false },
  ])('$name', async ({ extra, refused }) => {
    await withCustomer();
    await upsertLocalPrescriptions([{ id: 'rx-old', customerId: 'c-1', doctorName: 'DRA. ANA PÉREZ', doctorIdNumber: 'V-8765432', prescriptionNumber: 'R-100', status: 'active', items: [] }]);
    await fx.sim.arm(DROP);
    const attempt = createPrescription(request(extra));
    if (refused) {
      await expect(attempt).rejects.toThrow(DUPLICATE_CONTROLLED_TEXT('r-100'));
      expect(DUPLICATE_CONTROLLED_TEXT(' r-100 ')).toBe('El «Número del récipe» R-100 ya está registrado para este médico. Un récipe de controlados no se dispensa dos veces.');
      expect((await stored()).map((r) => r.id)).toEqual(['rx-old']);
      expect(await queued()).toEqual([]);
    } else {
      await attempt;
      expect(await stored()).toHaveLength(2);
    }
  });

});
