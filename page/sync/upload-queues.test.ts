// The upload pass over every queue, against the simulator on loopback and a real pos.db:
// the fixed order, a key on every post, and what the till learns from the answers
// (the server's customer id, an open shift of its own, a debt payment's surplus).
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { toast } from 'sonner';
import { execute, select } from '../local-db/db';
import { createCustomerOffline, saveClinicalPatchOffline } from '../local-db/customers';
import { enqueueFiscalZ, enqueueNoteRegistration } from '../local-db/fiscal-journal';
import { enqueuePendingPrescription } from '../local-db/prescriptions';
import { upsertLocalQuote } from '../local-db/quotes';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { enqueuePendingCashOp, upsertLocalCashSession } from '../local-db/shifts';
import { recordCashBills } from '../local-db/drawer';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { resetConnectivityForTests } from './connectivity';
import { OTRO_TURNO_ABIERTO } from './queued-uploads';
import { syncPendingTickets } from './upload-pass';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

type Records = Record<string, Record<string, unknown>[] | undefined>;
const records = async () => (await fx.sim.control('GET', '/records')) as Records;
const uploads = async () => (await fx.sim.requests()).filter((r) => r.method !== 'GET' && !r.path.startsWith('/v1/error-logs'));

const queueSale = (clientUuid: string, over: Record<string, unknown> = {}) =>
  enqueuePendingTicket({
    clientUuid, cashSessionId: 'cs-local', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null,
    exchangeRateUsdBs: 36.5, payload: bareSale(clientUuid, { cashSessionId: 'cs-local', ...over }),
  });
const queueCashOp = (clientUuid: string, opType: string, payload: Record<string, unknown>) =>
  enqueuePendingCashOp({ clientUuid, opType, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, payload, localSessionId: 'cs-local' });
const customer = (id: string) =>
  createCustomerOffline({ id, fullName: 'Ana Pérez', documentNumber: '12345678', documentType: 'V' },
    { id, documentType: 'V', documentNumber: '12345678', fullName: 'Ana Pérez', customerType: 'retail' });

test('one row in each queue goes in the fixed order, every creating post with its row key', async () => {
  await customer('c-local');
  await enqueueFiscalZ({ machineSerial: 'Z1A', zNumber: 7 });
  await enqueuePendingPrescription('rx-1', { number: 'R-1' });
  await upsertLocalQuote({
    id: 'q-1', quoteNumber: null, provisionalNumber: 'COT-1', branchId: TEST_BRANCH, customerId: null, recipientName: 'Ana',
    recipientDoc: null, issueDate: '2026-12-17', validUntil: null, totalUsd: 3, payload: { items: [{ productId: 'p-1', quantity: 1 }] }, syncStatus: 'pending',
  });
  await enqueueNoteRegistration({ clientUuid: 'inv-1', kind: 'sale_document', noteId: 'sale-9', documentNumber: '00000012', payload: { documentNumber: '00000012' } });
  await queueCashOp('op-1', 'open', { clientOpenedAt: new Date().toISOString() });
  await queueSale('v-1');
  await recordCashBills([{ id: 'bill-1', cashSessionId: 'cs-local', currency: 'USD', denomination: 20, direction: 'in', reason: 'venta' }]);
  await saveClinicalPatchOffline('c-local', { allergies: 'penicilina', chronicConditions: null, birthDate: null });
  await enqueueNoteRegistration({ clientUuid: 'nd-1', kind: 'debit_pos', noteId: null, documentNumber: '00000003', payload: { tipoDeNota: 'debito', numero: '00000003' } });

  const counts = await syncPendingTickets();

  expect((await uploads()).map((r) => [`${r.method} ${r.path.replace(/\/[0-9a-f-]{36}/, '/:id')}`, r.idempotencyKey])).toEqual([
    ['POST /v1/customers', 'c-local'],
    ['POST /v1/fiscal-z-reports', 'Z1A:7'],
    ['POST /v1/prescriptions', 'rx-1'],
    ['POST /v1/quotes', 'q-1'],
    ['POST /v1/sales/tickets/sale-9/documents', 'inv-1'],
    ['POST /v1/cash-sessions/open', 'op-1'],
    ['POST /v1/sales/tickets', 'v-1'],
    ['POST /v1/cash-bills/sync', null],
    ['POST /v1/control-de-caja/sincronizar', null],
    ['PUT /v1/customers/:id', null],
    ['POST /v1/fiscal-notes/debit-pos', 'nd-1'],
  ]);
  expect(counts).toEqual({ synced: 10, failed: 0 });
});

test('a customer, a Z, a prescription and a note restored after a crash are sent again and created once', async () => {
  const queueAll = async () => {
    await customer('c-local');
    await enqueueFiscalZ({ machineSerial: 'Z1A', zNumber: 7 });
    await enqueuePendingPrescription('rx-1', { number: 'R-1' });
    await enqueueNoteRegistration({ clientUuid: 'nd-1', kind: 'debit_pos', noteId: null, documentNumber: '3', payload: { numero: '3' } });
  };
  await queueAll();
  await syncPendingTickets();
  // As if none of the local marks had reached the disk.
  await execute("UPDATE pending_fiscal_z SET status = 'pending'");
  await execute("UPDATE pending_note_registrations SET sync_status = 'pending'");
  await queueAll();
  await syncPendingTickets();
  const r = await records();
  expect([r.customers?.length, r.zReports?.length, r.prescriptions?.length, r.debitNotes?.length]).toEqual([1, 1, 1, 1]);
});

test('every refusal of a Z report is logged with source "fiscal"', async () => {
  await enqueueFiscalZ({ machineSerial: 'Z1A', zNumber: 7 });
  await fx.sim.arm({ route: 'POST /v1/fiscal-z-reports', status: 422, body: { message: 'Z repetido.' } });
  await syncPendingTickets();
  await syncPendingTickets();
  const logs = (await records()).errorLogs ?? [];
  expect(logs.map((l) => [l.source, l.message, l.context])).toEqual([
    ['fiscal', 'Falló sync de reporte Z fiscal: Z repetido.', { localId: 'Z1A:7' }],
    ['fiscal', 'Falló sync de reporte Z fiscal: Z repetido.', { localId: 'Z1A:7' }],
  ]);
});

test('a customer made offline whose server id differs: the sale behind it goes up with that id', async () => {
  await customer('c-local');
  await queueSale('v-1', { customerId: 'c-local' });
  await syncPendingTickets();
  const r = await records();
  const serverId = r.customers?.[0]?.id;
  expect(serverId).not.toBe('c-local');
  expect(r.sales?.[0]?.customerId).toBe(serverId);
});

describe('a shift opened offline while the server holds an open one', () => {
  async function serverShiftOpenedAt(openedAt: string): Promise<string> {
    const shift = (await fx.sim.control('POST', '/records/cashSessions', {
      terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt,
    })) as { id: string };
    return shift.id;
  }

  test('opened within 1 s: the local shift takes the server id and its bills follow', async () => {
    const at = '2026-12-17T13:00:00.000Z';
    const serverId = await serverShiftOpenedAt('2026-12-17T13:00:00.400Z');
    await upsertLocalCashSession({
      id: 'cs-local', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: at, closedAt: null,
      openingAmountUsd: 20, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {}, syncStatus: 'pending',
    });
    await queueCashOp('op-1', 'open', { clientOpenedAt: at });
    await recordCashBills([{ id: 'bill-1', cashSessionId: 'cs-local', currency: 'USD', denomination: 20, direction: 'in', reason: 'fondo' }]);
    await queueCashOp('op-2', 'movement', { sessionId: 'cs-local', type: 'deposit', amountUsd: 5 });
    expect(await syncPendingTickets()).toMatchObject({ failed: 0 });
    const r = await records();
    expect(r.cashSessions).toHaveLength(1);
    expect(r.cashMovements?.[0]).toMatchObject({ sessionId: serverId, clientUuid: 'op-2' });
    expect(r.cashBills?.[0]).toMatchObject({ id: 'bill-1', cashSessionId: serverId });
  });

  test('opened long before: the opening waits with the message and the operations behind it are still tried', async () => {
    const serverId = await serverShiftOpenedAt('2026-12-17T08:00:00.000Z');
    await queueCashOp('op-1', 'open', { clientOpenedAt: '2026-12-17T13:00:00.000Z' });
    // A sale of the shift the server holds: one of the waiting opening would be refused.
    await queueSale('v-1', { cashSessionId: serverId });
    const counts = await syncPendingTickets();
    expect(counts.failed).toBe(1);
    const [row] = await select<{ sync_status: string; last_error: string }>("SELECT sync_status, last_error FROM pending_cash_ops WHERE client_uuid = 'op-1'");
    expect(row).toEqual({ sync_status: 'failed', last_error: OTRO_TURNO_ABIERTO });
    expect((await records()).sales).toHaveLength(1);
  });
});

test.each([
  { answer: { excedenteUsd: 3.5, fxNoteIds: [] }, kind: 'info', id: 'excedente-ab-1', ending: '$3.50 quedaron como saldo a favor del cliente.' },
  { answer: { excedenteUsd: 0, fxNoteIds: ['n1', 'n2'] }, kind: 'warning', id: 'diferencial-ab-1', ending: 'si sale otro día, su monto cae en otro cierre.' },
] as const)('a debt payment answered $answer shows the $id toast', async ({ answer, kind, id, ending }) => {
  const shown = vi.spyOn(toast, kind);
  await fx.sim.control('POST', '/pos-payment-answer', answer);
  await queueCashOp('ab-1', 'receivable_payment', { customerId: 'c-1', amountUsd: 10 });
  await syncPendingTickets();
  expect(shown).toHaveBeenCalledWith(expect.stringMatching(new RegExp(`${ending.replace(/[.$]/g, '\\$&')}$`)), { id, duration: 20_000 });
  expect((await records()).receivablePayments?.[0]).toMatchObject({ clientUuid: 'ab-1' });
});
