// The ticket and shelf-location pulls against the back-end simulator on loopback, over a
// real pos.db: what a pulled ticket keeps of the local copy, the fingerprint of the list.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { findLocalSaleTicketById, upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { pullShelfLocations, UNREADABLE_LOCATIONS } from './pull-shelf-locations';
import { pullTickets } from './pull-tickets';
import { getsOf, seedCatalogue } from './testing/pull-fixture';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const LOCAL_FISCAL = {
  changeBs: 12.5, changeRestMethod: 'PAGO_MOVIL', fiscalDocumentNumber: '00004521',
  fiscalDocumentDate: '2026-12-16T15:02:00.000Z', fiscalMachineSerial: 'Z1B7654321',
};

describe('tickets', () => {
  test('a server ticket with empty fiscal fields keeps the local fiscal number, date, serial and change', async () => {
    const createdAt = new Date(Date.now() - 3600_000).toISOString();
    await upsertLocalSaleTicket({
      id: 'tk-1', ticketNumber: null, provisionalNumber: '1000045', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH,
      cashSessionId: 'cs-1', customerId: null, status: 'finalized', type: 'sale', totalUsd: 10, exchangeRateUsdBs: 36.5,
      createdAt, payload: { clientUuid: 'v-1', ...LOCAL_FISCAL }, syncStatus: 'pending',
    });
    await seedCatalogue(fx, { tickets: [{
      id: 'tk-1', ticketNumber: 'V-CAJA-T1-00000007', provisionalNumber: '1000045', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH,
      cashSessionId: 'cs-srv', customerId: null, status: 'finalized', type: 'sale', totalUsd: '10.00', exchangeRateUsdBs: 36.5, createdAt,
      fiscalDocumentNumber: null, fiscalDocumentDate: null, fiscalMachineSerial: null, items: [{ productId: 'p-1', quantity: 1 }],
    }] });
    expect(await pullTickets(TEST_BRANCH, false)).toBe(1);
    const row = await findLocalSaleTicketById('tk-1');
    expect(row).toMatchObject({ ticket_number: 'V-CAJA-T1-00000007', sync_status: 'synced', total_usd: 10, cash_session_id: 'cs-srv' });
    expect(JSON.parse(row?.payload_json ?? '{}')).toMatchObject({ ...LOCAL_FISCAL, items: [{ productId: 'p-1', quantity: 1 }] });
  });

  test('the server\'s own fiscal document wins over the local one', async () => {
    const createdAt = new Date(Date.now() - 3600_000).toISOString();
    await upsertLocalSaleTicket({
      id: 'tk-1', ticketNumber: 7, provisionalNumber: null, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, cashSessionId: 'cs-1',
      customerId: null, status: 'finalized', type: 'sale', totalUsd: 10, exchangeRateUsdBs: 36.5, createdAt, payload: LOCAL_FISCAL,
    });
    await seedCatalogue(fx, { tickets: [{ id: 'tk-1', ticketNumber: 7, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, createdAt,
      fiscalDocumentNumber: '00004522', fiscalMachineSerial: 'Z1B7654321' }] });
    await pullTickets(TEST_BRANCH, false);
    expect(JSON.parse((await findLocalSaleTicketById('tk-1'))?.payload_json ?? '{}')).toMatchObject({ fiscalDocumentNumber: '00004522', changeBs: 12.5 });
  });

  test('a full pull asks 30 days with details; the next one only what changed', async () => {
    await pullTickets(TEST_BRANCH, false);
    await pullTickets(TEST_BRANCH, false);
    const [full, delta] = await getsOf(fx, '/v1/sales/tickets');
    expect(Date.now() - Date.parse(full?.get('from') ?? '')).toBeGreaterThan(29.9 * 24 * 3600_000);
    expect([full?.get('withDetails'), full?.get('limit'), full?.has('updatedSince')]).toEqual(['true', '100', false]);
    expect(delta?.has('updatedSince')).toBe(true);
  });
});

describe('shelf locations', () => {
  const locations = [
    { branchId: TEST_BRANCH, productId: 'p-1', codigos: ['A1', 'B2'], habitual: 'A1' },
    { branchId: TEST_BRANCH, productId: 'p-2', codigos: [], habitual: null },
  ];

  test('stored with their codes; asked again with the fingerprint, an unchanged list counts 0 and keeps the rows', async () => {
    await seedCatalogue(fx, { locations });
    expect(await pullShelfLocations(TEST_BRANCH, false)).toBe(1);
    expect(await pullShelfLocations(TEST_BRANCH, false)).toBe(0);
    const [, second] = await getsOf(fx, '/v1/caja/ubicaciones');
    expect(second?.get('huella')).toMatch(/\w+/);
    expect(await select('SELECT product_id, branch_id, codes, habitual FROM product_locations')).toEqual([
      { product_id: 'p-1', branch_id: TEST_BRANCH, codes: 'A1,B2', habitual: 'A1' },
    ]);
  });

  test.each([
    { name: 'an unreadable answer', fault: { status: 200, body: { productos: 'no' } }, logged: true },
    { name: 'a server error', fault: { status: 500 }, logged: true },
    { name: 'a 404', fault: { status: 404 }, logged: false },
  ])('$name counts 0 and keeps the list held', async ({ fault, logged }) => {
    await seedCatalogue(fx, { locations });
    await pullShelfLocations(TEST_BRANCH, false);
    await fx.sim.arm({ route: 'GET /v1/caja/ubicaciones', times: 1, ...fault });
    vi.mocked(console.warn).mockClear();
    expect(await pullShelfLocations(TEST_BRANCH, true)).toBe(0);
    expect(await select('SELECT product_id FROM product_locations')).toEqual([{ product_id: 'p-1' }]);
    const warned = vi.mocked(console.warn).mock.calls.some((c) => String(c[0]).startsWith('[ubicaciones]'));
    expect(warned).toBe(logged);
    if (fault.body) expect(console.warn).toHaveBeenCalledWith(expect.any(String), UNREADABLE_LOCATIONS);
  });
});
