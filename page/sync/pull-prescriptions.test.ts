// The prescription pull against the back-end simulator on loopback, over a real pos.db:
// full and incremental lists, and what queued sales dispensed added back.
import { beforeEach, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { upsertLocalCustomers } from '../local-db/customers';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { pullPrescriptions } from './pull-prescriptions';
import { getsOf, seedCatalogue } from './testing/pull-fixture';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

const prescription = (id: string, status: string, dispensed = 0) => ({
  id, customerId: 'c-1', status, prescriptionNumber: `R-${id}`,
  items: [{ id: `${id}-i`, productId: 'p-1', quantityPrescribed: '10', quantityDispensed: dispensed }],
});
const items = () => select<{ id: string; quantity_dispensed: number }>('SELECT id, quantity_dispensed FROM prescription_items ORDER BY id');

test('a full pull stores the open prescriptions and adds back what queued sales dispensed, once', async () => {
  await upsertLocalCustomers([{ id: 'c-1', fullName: 'Cliente 1' }]);
  await seedCatalogue(fx, { prescriptions: [prescription('r-1', 'active'), prescription('r-2', 'partially_dispensed', 4), prescription('r-3', 'fully_dispensed', 10)] });
  await enqueuePendingTicket({
    clientUuid: 'v-1', cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: 'c-1', exchangeRateUsdBs: 36.5,
    payload: bareSale('v-1', { items: [{ productId: 'p-1', quantity: 3, prescriptionItemId: 'r-2-i' }] }),
  });
  expect(await pullPrescriptions(TEST_BRANCH, false)).toBe(2);
  expect((await getsOf(fx, '/v1/prescriptions')).map((q) => q.get('status'))).toEqual(['active', 'partially_dispensed']);
  expect(await items()).toEqual([{ id: 'r-1-i', quantity_dispensed: 0 }, { id: 'r-2-i', quantity_dispensed: 7 }]);
  expect(console.info).toHaveBeenCalledWith('[recipes] 1 ítem(s) de récipe re-imputados desde la cola.');

  // The next pull is incremental: a prescription closed on the server goes; r-2, changed within
  // the overlap, comes again and gets the queued units once more over the server's count.
  await seedCatalogue(fx, { prescriptions: [prescription('r-1', 'fully_dispensed', 10)] });
  expect(await pullPrescriptions(TEST_BRANCH, false)).toBe(1);
  expect(await items()).toEqual([{ id: 'r-2-i', quantity_dispensed: 7 }]);
  expect((await getsOf(fx, '/v1/prescriptions'))[2]?.has('updatedSince')).toBe(true);
});
