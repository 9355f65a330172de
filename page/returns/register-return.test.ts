// The posting rule of a return over a real pos.db and the back-end simulator on loopback:
// what each outcome leaves in the queue and the ticket cache, and what went over the wire.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { upsertLocalCashSession } from '../local-db/shifts';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { minimalReturn } from '../model/testing/ticket-payloads';
import type { ReturnTicketPayload } from '../model/ticket-payload';
import { resetConnectivityForTests } from '../sync/connectivity';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { registerReturn } from './register-return';

const fx = useClientFixture();
useLocalDb();

const UUID = '0a9b8c7d-1e2f-4a3b-8c4d-5e6f7a8b9c0d';
const NOTE = { documentNumber: '8', emittedAt: '2026-12-17T15:00:00.000Z', exemptBs: 0, taxableBaseBs: 344.83, vatBs: 55.17 };

beforeEach(async () => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await fx.sim.control('POST', '/sales-tickets', {
    tickets: [{
      id: 'tk-1', terminalId: TEST_TERMINAL, ticketNumber: 7, fiscalDocumentNumber: '00000123',
      items: [{ id: 'it-1', productId: 'p-1', productName: 'Acetaminofén 500 mg', quantity: 2, unitPriceUsd: 5, vatRate: 0.16, discountPercent: 0 }],
      payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 10 }],
    }],
  });
});

const ret = (over: Partial<ReturnTicketPayload> = {}): ReturnTicketPayload => ({
  ...minimalReturn(UUID), terminalId: TEST_TERMINAL, items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }], ...over,
});
const posts = async () => (await fx.sim.requests()).filter((r) => r.path === '/v1/sales/returns' && r.method === 'POST');
const queued = () => select<{ client_uuid: string; type: string; sync_status: string }>('SELECT client_uuid, type, sync_status FROM pending_tickets');
const cached = () => select<{ id: string; type: string; sync_status: string; payload_json: string }>("SELECT * FROM local_sale_tickets WHERE type = 'return'");

describe('registerReturn', () => {
  test('posts under its UUID without the store-credit customer, and keeps the confirmed return', async () => {
    const answer = await registerReturn(ret({ storeCreditCustomerId: 'c-1', emittedNote: NOTE }));
    expect(answer).toMatchObject({ online: true, ticket: { type: 'return', ticketNumber: expect.stringMatching(/^D-/) } });
    const [post] = await posts();
    expect(post?.idempotencyKey).toBe(UUID);
    expect(post?.body).not.toHaveProperty('storeCreditCustomerId');
    const [row] = await cached();
    expect(row?.sync_status).toBe('synced');
    expect(JSON.parse(row!.payload_json)).toMatchObject({ fiscalDocumentNumber: '8', referenceTicketId: 'tk-1', items: [{ referenceItemId: 'it-1' }] });
    expect(await queued()).toEqual([]);
  });

  test('the same UUID twice creates one return on the server', async () => {
    await registerReturn(ret());
    await select("DELETE FROM local_sale_tickets WHERE type = 'return'");
    await registerReturn(ret());
    const [a, b] = await posts();
    expect(a?.idempotencyKey).toBe(UUID);
    expect(b?.idempotencyKey).toBe(UUID);
    expect(((await fx.sim.control('GET', '/records')) as Record<string, unknown[]>).returns).toHaveLength(1);
  });

  test('a store-credit refund comes back with its voucher code', async () => {
    const answer = await registerReturn(ret({ refunds: [{ paymentMethod: 'CREDITO_FAVOR', amountUsd: 5.8 }], storeCreditCustomerId: 'c-1' }));
    expect(answer).toMatchObject({ online: true, ticket: { storeCreditVouchers: [{ code: expect.stringMatching(/^VALE-/), amountUsd: 5.8 }] } });
  });

  test('more than what remains unreturned: refused (422) and, without a note, thrown to the cashier', async () => {
    await registerReturn(ret({ clientUuid: 'r-first', items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 2 }] }));
    await expect(registerReturn(ret())).rejects.toThrow(/supera lo que queda sin devolver/);
    expect(await queued()).toEqual([]);
  });

  test('refused with a note printed: queued as a return, with the refusal', async () => {
    await registerReturn(ret({ clientUuid: 'r-first', items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 2 }] }));
    const answer = await registerReturn(ret({ emittedNote: NOTE }));
    expect(answer).toMatchObject({ online: false, clientUuid: UUID, rechazadaPor: expect.stringMatching(/supera lo que queda sin devolver/) });
    expect(await queued()).toEqual([{ client_uuid: UUID, type: 'return', sync_status: 'pending' }]);
    const [, row] = await cached();
    expect(JSON.parse(row!.payload_json)).toMatchObject({ type: 'return', fiscalDocumentNumber: '8', payments: [{ amountUsd: -1.589 }] });
  });

  test("the till's own shift awaiting upload: queued without a request", async () => {
    await upsertLocalCashSession({
      id: 'cs-1', terminalId: TEST_TERMINAL, branchId: 'b-1', status: 'open', openedAt: '2026-12-17T12:00:00Z', closedAt: null,
      openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {}, syncStatus: 'pending',
    });
    expect(await registerReturn(ret())).toEqual({ online: false, clientUuid: UUID });
    expect(await posts()).toHaveLength(0);
    expect(await queued()).toEqual([{ client_uuid: UUID, type: 'return', sync_status: 'pending' }]);
  });
});
