// The posting rule over a real pos.db (real migrations) and the back-end simulator on
// loopback with its faults: what each outcome of the post leaves in the queue, the ticket
// cache and the stock, what it answers, and what went over the wire.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { execute, select } from '../local-db/db';
import { upsertLocalCashSession } from '../local-db/shifts';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { minimalSale } from '../model/testing/ticket-payloads';
import type { EmittedDocument, SaleTicketPayload } from '../model/ticket-payload';
import { queryClient } from '../shell/query-client';
import { connectivityQueryKey, resetConnectivityForTests, type ConnectivityState } from '../sync/connectivity';
import { syncPendingTickets } from '../sync/upload-pass';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { registerSale } from './register-sale';
import { localDetailCustomer } from './register-sale-ticket';

const fx = useClientFixture();
useLocalDb();

const UUID = '6f1c2a9e-2b7d-4c1e-9a55-0d1f0b7c1a11';
const SALES = 'POST /v1/sales/tickets';
const INVOICE: EmittedDocument = {
  methodKey: 'hka_fiscal', documentType: 'factura', documentNumber: '00000123', emittedAt: '2026-12-17T14:00:05.000Z', status: 'emitted',
};
const CONTINGENCY: EmittedDocument = {
  methodKey: 'contingencia', documentType: 'factura_contingencia', documentNumber: 'A-00000120', emittedAt: '2026-12-17T14:01:00.000Z', status: 'emitted',
};
const SHORTFALL = 'Sin stock suficiente de «Acetaminofén 500 mg»: faltan 2 unidades en esta sucursal.';

beforeEach(async () => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  await execute("INSERT INTO products (id, description) VALUES ('p-1', 'Acetaminofén 500 mg')");
  await execute(
    `INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, quantity_available, status)
     VALUES ('lot-1', 'p-1', 'b-1', 'L1', 10, 'available')`,
  );
});

const sale = (over: Partial<SaleTicketPayload> = {}): SaleTicketPayload => ({ ...minimalSale(UUID), ...over });
const stock = async () => (await select<{ q: number }>("SELECT quantity_available AS q FROM inventory_lots WHERE id = 'lot-1'"))[0]?.q;
const queued = () => select<{ client_uuid: string; payload_json: string; sync_status: string }>('SELECT * FROM pending_tickets');
const cached = () =>
  select<{ id: string; ticket_number: string | null; total_usd: number; sync_status: string; status: string; type: string; payload_json: string }>(
    'SELECT * FROM local_sale_tickets',
  );
const cachedPayload = async () => JSON.parse((await cached())[0]?.payload_json ?? 'null') as Record<string, any>;
const salePosts = async () => (await fx.sim.requests()).filter((r) => r.path === '/v1/sales/tickets' && r.method === 'POST');
const serverSlow = () => queryClient.getQueryData<ConnectivityState>(connectivityQueryKey)?.servidorLento === true;
const tillOffline = () => queryClient.getQueryData<ConnectivityState>(connectivityQueryKey)?.online === false;
/** A shift on record for this till, so a sale of "cs-1" is one the server does not know. */
const makeShiftUnknown = () => fx.sim.control('POST', '/records/cashSessions', { id: 'cs-real', terminalId: TEST_TERMINAL, status: 'open' });

describe('accepted', () => {
  test('posts once under the client UUID, caches the ticket as synced and consumes the stock', async () => {
    const answer = await registerSale(sale({ emittedDocuments: [INVOICE] }));

    expect(answer).toMatchObject({
      online: true,
      ticket: { id: expect.any(String), ticketNumber: 'V-CAJA-T1-00000001', totalUsd: 3.18, changeUsd: 0, igtfAmountUsd: 0, vatAmountUsd: 0.44, status: 'finalized', type: 'sale', createdAt: expect.any(String) },
    });
    const [post] = await salePosts();
    expect(post?.idempotencyKey).toBe(UUID);
    expect(post?.body).toMatchObject({ clientUuid: UUID, enLinea: true, emittedDocuments: [INVOICE] });
    expect(post?.body).not.toHaveProperty('localDetail');
    const [row] = await cached();
    expect(row).toMatchObject({ ticket_number: 'V-CAJA-T1-00000001', total_usd: 3.18, sync_status: 'synced', status: 'finalized', type: 'sale' });
    expect(row?.id).toBe(answer.online ? answer.ticket.id : '');
    expect(await cachedPayload()).toMatchObject({ fiscalDocumentNumber: '00000123', clientUuid: UUID });
    expect(await queued()).toEqual([]);
    expect(await stock()).toBe(8);
  });

  test('counts the prescription line it dispenses', async () => {
    await execute("INSERT INTO prescriptions (id) VALUES ('rx-1')");
    await execute("INSERT INTO prescription_items (id, prescription_id, product_id, quantity_prescribed) VALUES ('rxi-1', 'rx-1', 'p-1', 6)");
    await registerSale(sale({ items: [{ productId: 'p-1', quantity: 2, prescriptionItemId: 'rxi-1' }] }));
    expect(await select("SELECT quantity_dispensed AS q FROM prescription_items WHERE id = 'rxi-1'")).toEqual([{ q: 2 }]);
  });
});

describe('kept on the till', () => {
  test.each([
    { outcome: 'dropped connection', fault: { drop: true }, docs: [], enSegundoPlano: false, slow: false, offline: true },
    { outcome: 'HTTP 500', fault: { status: 500 }, docs: [], enSegundoPlano: true, slow: false, offline: false },
    { outcome: 'HTTP 503', fault: { status: 503 }, docs: [INVOICE], enSegundoPlano: true, slow: true, offline: false },
    { outcome: 'a stall past the limit', fault: { delayMs: 5_000 }, docs: [INVOICE], enSegundoPlano: true, slow: true, offline: false },
  ])('$outcome: queued and cached as pending, stock consumed', async ({ fault, docs, enSegundoPlano, slow, offline }) => {
    await fx.sim.arm({ route: SALES, ...fault });
    // Only the stall gets a short limit: a loaded machine must not turn the other rows into time-outs.
    const answer = await registerSale(sale({ emittedDocuments: docs }), fault.delayMs ? { postTimeoutMs: 200 } : {});

    expect(answer).toEqual({ online: false, clientUuid: UUID, enSegundoPlano });
    const [row] = await queued();
    expect(row).toMatchObject({ client_uuid: UUID, sync_status: 'pending' });
    expect(JSON.parse(row?.payload_json ?? '{}')).toHaveProperty('localDetail');
    expect(await cached()).toMatchObject([{ id: UUID, ticket_number: null, sync_status: 'pending', status: 'finalized', type: 'sale' }]);
    expect(await cachedPayload()).toMatchObject({ subidaIncierta: enSegundoPlano });
    expect(await stock()).toBe(8);
    expect(serverSlow()).toBe(slow);
    // The top bar shows what the post met: a lost network is the till offline.
    expect(tillOffline()).toBe(offline);
  });

  test('a refusal after the invoice printed: queued with the refusal, never lost', async () => {
    await makeShiftUnknown();
    const answer = await registerSale(sale({ emittedDocuments: [INVOICE] }));
    expect(answer).toEqual({
      online: false, clientUuid: UUID, enSegundoPlano: false,
      rechazadaPor: 'El turno de caja cs-1 no existe en el servidor: la venta no se registra.',
    });
    expect(await queued()).toHaveLength(1);
    expect(await cachedPayload()).toMatchObject({ fiscalDocumentNumber: '00000123', subidaIncierta: false });
    expect(await stock()).toBe(8);
  });

  test('a refusal before any document: rejected with the server error, nothing stored or consumed', async () => {
    await makeShiftUnknown();
    await expect(registerSale(sale())).rejects.toThrow('El turno de caja cs-1 no existe en el servidor: la venta no se registra.');
    expect(await queued()).toEqual([]);
    expect(await cached()).toEqual([]);
    expect(await stock()).toBe(10);
  });

  test('a shift still waiting for upload: never posted, queued, answered without enSegundoPlano', async () => {
    await upsertLocalCashSession({
      id: 'cs-1', terminalId: TEST_TERMINAL, branchId: 'b-1', status: 'open', openedAt: '2026-12-17T12:00:00.000Z', closedAt: null,
      openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {}, syncStatus: 'pending',
    });
    expect(await registerSale(sale())).toEqual({ online: false, clientUuid: UUID });
    expect(await salePosts()).toEqual([]);
    expect(await queued()).toHaveLength(1);
    expect(await cachedPayload()).not.toHaveProperty('subidaIncierta');
  });

  test('short stock without a document: rejected with the shortfall, nothing queued', async () => {
    await fx.sim.arm({ route: SALES, drop: true });
    await expect(registerSale(sale({ items: [{ productId: 'p-1', quantity: 12 }] }))).rejects.toThrow(SHORTFALL);
    expect(await queued()).toEqual([]);
    expect(await cached()).toEqual([]);
    expect(await stock()).toBe(10);
  });

  test('short stock with an invoice printed: queued all the same, the lot emptied', async () => {
    await fx.sim.arm({ route: SALES, drop: true });
    const answer = await registerSale(sale({ items: [{ productId: 'p-1', quantity: 12 }], emittedDocuments: [INVOICE] }));
    expect(answer.online).toBe(false);
    expect(await queued()).toHaveLength(1);
    expect(await stock()).toBe(0);
  });

  test('the cached ticket numbers items and payments under the client UUID and carries the sale total', async () => {
    await fx.sim.arm({ route: SALES, drop: true });
    // 10 dollars tendered for a sale of 8.50: the cache keeps the sale, not the money.
    const p = sale();
    p.localDetail = {
      ...p.localDetail,
      totalUsd: 8.5,
      payments: [{ paymentMethod: 'EFECTIVO_USD', amountUsd: 10, amountBs: 365 }],
      items: [p.localDetail.items[0]!, { ...p.localDetail.items[0]!, productId: 'p-2', productSku: 'SKU-2' }],
    };
    await registerSale(p);
    const [row] = await cached();
    expect(row?.total_usd).toBe(8.5);
    const payload = await cachedPayload();
    expect(payload.items.map((i: { id: string }) => i.id)).toEqual([`${UUID}::0`, `${UUID}::1`]);
    expect(payload.payments.map((x: { id: string }) => x.id)).toEqual([`${UUID}::pay::0`]);
    expect(payload).toMatchObject({ totalUsd: 8.5, totalPaidUsd: 10 });
  });

  test.each([
    { document: 'MOSTRADOR', customerId: undefined, customer: null },
    { document: 'V-12345678', customerId: 'c-1', customer: { id: 'c-1', documentType: 'V', documentNumber: '12345678', fullName: 'Ana Pérez' } },
  ])('the cached ticket of a sale to "$document"', async ({ document, customerId, customer }) => {
    await fx.sim.arm({ route: SALES, drop: true });
    const p = sale({ customerId });
    p.localDetail = { ...p.localDetail, customer: localDetailCustomer(document, 'Ana Pérez') };
    await registerSale(p);
    expect((await cachedPayload()).customer).toEqual(customer);
  });

  test('a contingency invoice alone counts as issued, but is not the fiscal number', async () => {
    await makeShiftUnknown();
    const answer = await registerSale(sale({ emittedDocuments: [{ ...INVOICE, status: 'failed' }, CONTINGENCY] }));
    expect(answer).toMatchObject({ online: false, rechazadaPor: expect.any(String) });
    expect(await cachedPayload()).toMatchObject({ fiscalDocumentNumber: null, facturaDeContingencia: 'A-00000120' });
  });
});

test('a sale whose answer was lost is uploaded by the pass under its key and held once', async () => {
  await fx.sim.arm({ route: SALES, dropAfter: true, times: 1 });
  expect(await registerSale(sale())).toMatchObject({ online: false, enSegundoPlano: false });
  await syncPendingTickets();
  expect(await queued()).toEqual([]);
  expect(await fx.sim.control('GET', '/sales')).toEqual({ count: 1, perClientUuid: { [UUID]: 1 } });
  expect(await cached()).toMatchObject([{ ticket_number: 'V-CAJA-T1-00000001', sync_status: 'synced' }]);
  expect((await salePosts()).map((r) => r.idempotencyKey)).toEqual([UUID, UUID]);
});

describe('faults of a half-done posting', () => {
  test('the same payload twice leaves one queue row and consumes the stock once', async () => {
    await fx.sim.arm({ route: SALES, drop: true });
    const first = await registerSale(sale());
    const second = await registerSale(sale());
    expect(first).toMatchObject({ online: false, clientUuid: UUID });
    expect(second).toEqual({ online: false, clientUuid: UUID });
    expect(await queued()).toHaveLength(1);
    expect(await stock()).toBe(8);
  });

  test('a queue write that fails consumes no stock, and the retry that follows queues the sale', async () => {
    await fx.sim.arm({ route: SALES, drop: true });
    await execute("CREATE TRIGGER disco_lleno BEFORE INSERT ON pending_tickets BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    await expect(registerSale(sale())).rejects.toThrow('disco lleno');
    expect(await stock()).toBe(10);
    await execute('DROP TRIGGER disco_lleno');
    expect(await registerSale(sale())).toMatchObject({ online: false });
    expect(await queued()).toHaveLength(1);
    expect(await stock()).toBe(8);
  });

  test('a cache write that fails after the back end accepted is logged; the answer stays online', async () => {
    await execute("CREATE TRIGGER cache_rota BEFORE INSERT ON local_sale_tickets BEGIN SELECT RAISE(ABORT, 'cache rota'); END");
    const answer = await registerSale(sale());
    expect(answer.online).toBe(true);
    expect(console.error).toHaveBeenCalledWith(expect.stringContaining('[sales]'), 'cache rota');
    expect(await stock()).toBe(8);
    expect(await queued()).toEqual([]);
  });
});
