// Customers, clinical patches, prescriptions and the local-to-server id move over real SQLite.
import { describe, expect, test, vi } from 'vitest';
import { execute, select } from './db';
import {
  findLocalCustomerByDocument, findLocalCustomerById, listPendingCustomers, reactivateCustomerOffline, reapplyPendingCustomerUpdates,
  remapLocalCustomerId, saveClinicalPatchOffline, upsertLocalCustomers,
} from './customers';
import {
  decrementLocalPrescriptionItemDispensed, enqueuePendingPrescription, findActivePrescriptionsByCustomer, findLocalPrescriptionByNumber,
  incrementLocalPrescriptionItemDispensed, upsertLocalPrescriptions,
} from './prescriptions';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

describe('customers', () => {
  test.each([
    { rows: [{ id: 'a', active: false }], conInactivos: false, found: null },
    { rows: [{ id: 'a', active: false }], conInactivos: true, found: 'a' },
    { rows: [{ id: 'a', active: false }, { id: 'b', active: true }], conInactivos: true, found: 'b' },
  ])('document look-up: active only unless asked, active first (%#)', async ({ rows, conInactivos, found }) => {
    await upsertLocalCustomers(rows.map((r) => ({ id: r.id, fullName: 'Ana', docType: 'V', document: '123', isActive: r.active })));
    expect((await findLocalCustomerByDocument('V', '123', { conInactivos }))?.id ?? null).toBe(found);
  });

  test('a second offline patch merges over the first queued one; omitted e-mail kept, null allergies cleared', async () => {
    await upsertLocalCustomers([{ id: 'c', fullName: 'Ana', email: 'a@x.ve', allergies: 'Penicilina' }]);
    await saveClinicalPatchOffline('c', { allergies: 'Sulfas', chronicConditions: null, birthDate: null, address: 'Calle 1' });
    await saveClinicalPatchOffline('c', { allergies: null, chronicConditions: 'HTA', birthDate: '1980-02-03' });
    const [row] = await select<{ email: string; address: string; allergies: string | null }>('SELECT email, address, allergies FROM customers');
    expect(row).toEqual({ email: 'a@x.ve', address: 'Calle 1', allergies: null });
    const [queued] = await select<{ payload_json: string }>('SELECT payload_json FROM pending_customer_updates');
    expect(JSON.parse(queued!.payload_json)).toEqual({ allergies: null, chronicConditions: 'HTA', birthDate: '1980-02-03', address: 'Calle 1' });
  });

  test('queued patches are applied again over a pull; a synced or unreadable one is not, and does not stop the rest', async () => {
    await upsertLocalCustomers([{ id: 'a', fullName: 'Ana' }, { id: 'b', fullName: 'Bea' }, { id: 'z', fullName: 'Zoe' }]);
    await saveClinicalPatchOffline('a', { allergies: 'Penicilina', chronicConditions: null, birthDate: null, email: 'a@x.ve' });
    await saveClinicalPatchOffline('b', { allergies: 'Sulfas', chronicConditions: null, birthDate: null });
    await saveClinicalPatchOffline('z', { allergies: 'Látex', chronicConditions: null, birthDate: null });
    await execute("UPDATE pending_customer_updates SET payload_json = '{\"allergies\":' WHERE id = 'a'");
    await execute("UPDATE pending_customer_updates SET sync_status = 'synced' WHERE id = 'z'");
    await upsertLocalCustomers([{ id: 'a', fullName: 'Ana' }, { id: 'b', fullName: 'Bea', chronicConditions: 'HTA' }, { id: 'z', fullName: 'Zoe' }]);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await reapplyPendingCustomerUpdates();
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
    expect(await select('SELECT id, allergies, chronic_conditions FROM customers ORDER BY id')).toEqual([
      { id: 'a', allergies: null, chronic_conditions: null },
      { id: 'b', allergies: 'Sulfas', chronic_conditions: null },
      { id: 'z', allergies: null, chronic_conditions: null },
    ]);
  });

  test('reactivating offline marks the row active and queues only the id and the flag', async () => {
    await upsertLocalCustomers([{ id: 'c', fullName: 'Ana', docType: 'V', document: '1', isActive: false }]);
    await reactivateCustomerOffline('c');
    expect((await findLocalCustomerById('c'))?.is_active).toBe(1);
    expect((await findLocalCustomerByDocument('V', '1'))?.id).toBe('c');
    expect((await listPendingCustomers()).map((r) => [r.id, JSON.parse(r.payload_json), r.sync_status, r.attempts]))
      .toEqual([['c', { id: 'c', reactivar: true }, 'pending', 0]]);
  });

  test('remapping moves rows, payloads, parked sales, quotes and the queued patch to the server id', async () => {
    await upsertLocalCustomers([{ id: 'local', fullName: 'Ana', docType: 'V', document: '9' }]);
    await saveClinicalPatchOffline('local', { allergies: 'X', chronicConditions: null, birthDate: null });
    await execute(`INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, customer_id, exchange_rate_usd_bs, payload_json)
      VALUES ('t1', 's', 't', 'b', 'local', 40, '{"customerId":"local","note":"local"}')`);
    await execute(`INSERT INTO local_suspended_tickets (id, terminal_id, branch_id, doc_ref, ref_compact, payload_json)
      VALUES ('s1', 't', 'b', 'V9', 'V9', '{"customer":{"id":"local"}}')`);
    await execute(`INSERT INTO local_quotes (id, branch_id, customer_id, recipient_name, issue_date, payload_json)
      VALUES ('q1', 'b', 'local', 'Ana', '2025-01-01', '{"customerId":"local"}')`);
    await remapLocalCustomerId('local', 'srv');
    expect(await select('SELECT id, is_active FROM customers')).toEqual([{ id: 'srv', is_active: 1 }]);
    expect(await select('SELECT customer_id, payload_json FROM pending_tickets'))
      .toEqual([{ customer_id: 'srv', payload_json: '{"customerId":"srv","note":"local"}' }]);
    expect(await select('SELECT payload_json FROM local_suspended_tickets')).toEqual([{ payload_json: '{"customer":{"id":"srv"}}' }]);
    expect(await select('SELECT customer_id, payload_json FROM local_quotes')).toEqual([{ customer_id: 'srv', payload_json: '{"customerId":"srv"}' }]);
    expect(await select('SELECT id FROM pending_customer_updates')).toEqual([{ id: 'srv' }]);
  });
});

describe('prescriptions', () => {
  const rx = (id: string, items: [string, number][], extra = {}) => ({
    id, customerId: 'c', prescriptionNumber: `R-${id}`, doctorName: 'Dra. Páez', doctorIdNumber: 'V-12.345.678',
    items: items.map(([itemId, q]) => ({ id: itemId, productId: 'p', quantityPrescribed: q })), ...extra,
  });
  const statusOf = async (id: string) => (await select<{ status: string }>('SELECT status FROM prescriptions WHERE id = ?', [id]))[0]?.status;

  test('dispensed counts stay within 0 and prescribed; status follows every item', async () => {
    await upsertLocalCustomers([{ id: 'c', fullName: 'Ana' }]);
    await upsertLocalPrescriptions([rx('r1', [['i1', 2], ['i2', 1]])]);
    await incrementLocalPrescriptionItemDispensed('i1', 3);
    expect(await select('SELECT quantity_dispensed AS q FROM prescription_items WHERE id = ?', ['i1'])).toEqual([{ q: 2 }]);
    expect(await statusOf('r1')).toBe('active'); // one full, one not started
    await incrementLocalPrescriptionItemDispensed('i2', 0.9995);
    expect(await statusOf('r1')).toBe('fully_dispensed');
    await decrementLocalPrescriptionItemDispensed('i1', 5);
    expect(await select('SELECT quantity_dispensed AS q FROM prescription_items WHERE id = ?', ['i1'])).toEqual([{ q: 0 }]);
    expect(await statusOf('r1')).toBe('partially_dispensed');
  });

  test('active prescriptions: open statuses, not expired at now, oldest issue first, names from the snapshot else the product', async () => {
    await upsertLocalCustomers([{ id: 'c', fullName: 'Ana' }, { id: 'd', fullName: 'Bea' }]);
    await execute("INSERT INTO products (id, description, short_name) VALUES ('cat', 'Losartán potásico 50 mg', 'Losartán 50')");
    const item = (id: string, productId: string, product?: { shortName: string }) => ({ id, productId, quantityPrescribed: 2, posology: '1 diaria', product });
    await upsertLocalPrescriptions([
      { id: 'late', customerId: 'c', issuedAt: '2025-03-05', status: 'partially_dispensed', items: [item('l1', 'cat')] },
      // 23:30 of the 10th in Caracas is 03:30 of the 11th in UTC: still valid at 02:00Z
      { id: 'early', customerId: 'c', issuedAt: '2025-03-01', expiresAt: '2025-03-10T23:30:00-04:00', items: [item('e1', 'cat', { shortName: 'Propio' })] },
      { id: 'expired', customerId: 'c', issuedAt: '2025-02-01', expiresAt: '2025-03-11T01:59:59Z', items: [] },
      { id: 'full', customerId: 'c', issuedAt: '2025-02-02', status: 'fully_dispensed', items: [] },
      { id: 'cancelled', customerId: 'c', issuedAt: '2025-02-03', status: 'cancelled', items: [] },
      { id: 'other', customerId: 'd', issuedAt: '2025-02-04', items: [] },
    ]);
    const found = await findActivePrescriptionsByCustomer('c', new Date('2025-03-11T02:00:00Z'));
    expect(found.map((p) => [p.id, p.items.map((i) => [i.id, i.product_short_name, i.product_description, i.posology])])).toEqual([
      ['early', [['e1', 'Propio', 'Losartán potásico 50 mg', '1 diaria']]],
      ['late', [['l1', 'Losartán 50', 'Losartán potásico 50 mg', '1 diaria']]],
    ]);
  });

  test('replaceAll keeps a prescription still waiting to go up', async () => {
    await upsertLocalCustomers([{ id: 'c', fullName: 'Ana' }]);
    await upsertLocalPrescriptions([rx('old', [['o1', 1]]), rx('offline', [['f1', 1]])]);
    await enqueuePendingPrescription('offline', { id: 'offline' });
    await upsertLocalPrescriptions([rx('new', [['n1', 1]])], { replaceAll: true });
    expect(await select('SELECT id FROM prescriptions ORDER BY id')).toEqual([{ id: 'new' }, { id: 'offline' }]);
    expect(await select('SELECT id FROM prescription_items ORDER BY id')).toEqual([{ id: 'f1' }, { id: 'n1' }]);
  });

  test.each([
    { number: ' r-r1 ', physician: { idNumber: 'v 12345678' }, found: 'r1' },
    { number: 'R-R1', physician: { idNumber: 'V-99' }, found: null },
    { number: 'R-R1', physician: { name: 'Dr. Otro' }, found: null },
    { number: 'R-R1', physician: { name: ' dra. páez ' }, found: 'r1' },
  ])('by number $number and $physician', async ({ number, physician, found }) => {
    await upsertLocalCustomers([{ id: 'c', fullName: 'Ana' }]);
    await upsertLocalPrescriptions([rx('r1', [['i1', 1]])]);
    expect((await findLocalPrescriptionByNumber(number, physician))?.id ?? null).toBe(found);
  });
});
