// The shift's read routes over real HTTP on loopback: one shift with what moved in its
// drawer, the X report built from it, the till's last voucher numbers, and the float
// the latest close left for the next opening.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startTestBackend, TEST_OTHER_KEY, TEST_TERMINAL, TEST_TERMINAL_KEY, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend();
});
afterEach(() => sim.close());

async function call(path: string, body?: unknown, key?: string, tillKey = TEST_TERMINAL_KEY) {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': tillKey };
  if (key) headers['Idempotency-Key'] = key;
  const response = await fetch(sim.apiUrl + path, { method: body === undefined ? 'GET' : 'POST', headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  return { status: response.status, body: (text ? JSON.parse(text) : undefined) as Record<string, any> };
}

async function openShift(): Promise<string> {
  const { body } = await call('/v1/cash-sessions/open', { openingAmountUsd: 40, openingAmountBs: 100 }, 'apertura');
  return body.id as string;
}

const movement = (clientUuid: string, type: string, paymentMethod: string, amountUsd: number, amountBs: number, numero: string) =>
  ({ clientUuid, type, paymentMethod, amountUsd, amountBs, numero, clientCreatedAt: '2026-12-17T10:00:00.000Z' });

describe('one shift and its X report', () => {
  test('the shift lists its deposits, payouts, sale payments and refunds; the X report adds them to the opening', async () => {
    const id = await openShift();
    await call(`/v1/cash-sessions/${id}/movements`, movement('m-1', 'deposit', 'EFECTIVO_USD', 20, 0, 'CAR-CAJA-T1-000003'), 'm-1');
    await call(`/v1/cash-sessions/${id}/movements`, movement('m-2', 'payout', 'EFECTIVO_BS', -1, -36.5, 'RET-CAJA-T1-000001'), 'm-2');
    await call('/v1/sales/tickets', { clientUuid: 'v-1', cashSessionId: id, payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 2, amountBs: 73 }] }, 'v-1');
    await call('/v1/sales/returns', { clientUuid: 'd-1', cashSessionId: id, refunds: [{ paymentMethod: 'EFECTIVO_USD', amountUsd: 5 }] }, 'd-1');
    await call('/v1/sales/tickets', { clientUuid: 'v-2', cashSessionId: 'otro-turno', payments: [{ paymentMethod: 'EFECTIVO_USD', amountUsd: 9 }] }, 'v-2');

    const shift = await call(`/v1/cash-sessions/${id}`);
    expect(shift.body).toMatchObject({ id, status: 'open', terminalId: TEST_TERMINAL });
    expect(shift.body.movements).toEqual([
      expect.objectContaining({ type: 'deposit', paymentMethod: 'EFECTIVO_USD', amountUsd: 20, amountBs: 0, clientUuid: 'm-1' }),
      expect.objectContaining({ type: 'payout', paymentMethod: 'EFECTIVO_BS', amountUsd: -1, amountBs: -36.5, clientUuid: 'm-2' }),
      expect.objectContaining({ type: 'sale', paymentMethod: 'EFECTIVO_BS', amountUsd: 2, amountBs: 73, ticketClientUuid: 'v-1', referenceType: 'sale_ticket' }),
      expect.objectContaining({ type: 'return', paymentMethod: 'EFECTIVO_USD', amountUsd: -5, ticketClientUuid: 'd-1' }),
    ]);

    const { body: report } = await call(`/v1/cash-sessions/${id}/x-report`);
    expect(report.totals).toEqual({
      openingUsd: 40, openingBs: 100, salesUsd: 2, returnsUsd: 5, depositsUsd: 20, payoutsUsd: 1, receivablePaymentsUsd: 0,
      movementCount: 4, expectedUsd: 55, expectedBs: 136.5,
    });
    expect(report.byMethod).toEqual({ EFECTIVO_USD: { count: 2, totalUsd: 15, totalBs: 0 }, EFECTIVO_BS: { count: 2, totalUsd: 1, totalBs: 36.5 } });
  });

  test.each(['', '/x-report'])('a shift the server does not hold: 404 on "%s"', async (tail) => {
    expect(await call(`/v1/cash-sessions/no-existe${tail}`)).toMatchObject({ status: 404, body: { message: 'El turno no existe en el servidor.' } });
  });
});

test('the last voucher numbers of the till, by kind, 0 when none', async () => {
  expect((await call(`/v1/cash-sessions/numeros-de-movimiento?terminalId=${TEST_TERMINAL}`)).body).toEqual({ deposit: 0, payout: 0 });
  const id = await openShift();
  for (const [uuid, type, numero] of [['m-1', 'deposit', 'CAR-CAJA-T1-000012'], ['m-2', 'deposit', 'CAR-CAJA-T1-000004'], ['m-3', 'payout', 'RET-CAJA-T1-000002']]) {
    await call(`/v1/cash-sessions/${id}/movements`, movement(uuid!, type!, 'EFECTIVO_BS', 1, 36, numero!), uuid);
  }
  expect((await call(`/v1/cash-sessions/numeros-de-movimiento?terminalId=${TEST_TERMINAL}`)).body).toEqual({ deposit: 12, payout: 2 });
  expect((await call('/v1/cash-sessions/numeros-de-movimiento', undefined, undefined, TEST_OTHER_KEY)).body).toEqual({ deposit: 0, payout: 0 });
});

test('the pending float: the latest close\'s "fondo" bills no later row has taken, of this till only', async () => {
  const bill = (id: string, cashSessionId: string, extra: object) =>
    ({ id, cashSessionId, currency: 'USD', denomination: 20, serial: `S-${id}`, direction: 'out', reason: 'close', destination: 'fondo', occurredAt: '2026-12-16T22:00:00.000Z', ...extra });
  await call('/v1/cash-bills/sync', { bills: [bill('viejo', 'turno-1', { occurredAt: '2026-12-15T22:00:00.000Z' }), bill('a', 'turno-2', {}), bill('b', 'turno-2', { denomination: 5 }), bill('fuerte', 'turno-2', { destination: 'caja_fuerte' })] });
  expect((await call('/v1/cash-bills/fondo-pendiente')).body.bills).toEqual([
    { id: 'a', cashSessionId: 'turno-2', currency: 'USD', denomination: 20, serial: 'S-a', occurredAt: '2026-12-16T22:00:00.000Z' },
    { id: 'b', cashSessionId: 'turno-2', currency: 'USD', denomination: 5, serial: 'S-b', occurredAt: '2026-12-16T22:00:00.000Z' },
  ]);
  await call('/v1/cash-bills/sync', { bills: [{ id: 'recibido', cashSessionId: 'turno-3', currency: 'USD', denomination: 20, direction: 'in', reason: 'opening', fromBillId: 'a' }] });
  expect((await call('/v1/cash-bills/fondo-pendiente')).body.bills.map((b: { id: string }) => b.id)).toEqual(['b']);
  expect((await call('/v1/cash-bills/fondo-pendiente', undefined, undefined, TEST_OTHER_KEY)).body.bills).toEqual([]);
});

test('every demo cashier and supervisor may open the till', () => {
  const staff = demoData(new Date('2026-03-10T12:00:00Z')).users.filter((u) => u.role !== 'administrador');
  expect(staff.filter((u) => !u.permissions.includes('cash.open')).map((u) => u.username)).toEqual([]);
});

describe('the close', () => {
  const count = { closingDeclaredUsd: 40, closingDeclaredBs: 100.02, declaredByMethod: { EFECTIVO_USD: 40, EFECTIVO_BS: 100.02 }, authorizedByUserId: 'u-super-1', authorizedAt: '2026-12-17T22:00:00.000Z' };

  test('keeps the count and its supervisor on the shift', async () => {
    const id = await openShift();
    const closed = await call(`/v1/cash-sessions/${id}/close`, count, 'cierre-1');
    expect(closed).toMatchObject({ status: 200, body: { id, status: 'closed', ...count } });
    expect(closed.body.cierreAnotadoAparte).toBeUndefined();
  });

  test('a shift the office closed keeps the count as a note, answers "cierreAnotadoAparte", once per key', async () => {
    await sim.control('POST', '/records/cashSessions', { id: 'cerrado-en-oficina', terminalId: 't-1', status: 'closed', closedAt: '2026-12-17T20:00:00.000Z' });
    for (let i = 0; i < 2; i++) {
      expect(await call('/v1/cash-sessions/cerrado-en-oficina/close', count, 'cierre-1')).toMatchObject({
        status: 200, body: { id: 'cerrado-en-oficina', status: 'closed', closedAt: '2026-12-17T20:00:00.000Z', cierreAnotadoAparte: true },
      });
    }
    const { cashSessions } = (await sim.control('GET', '/records')) as { cashSessions: Record<string, unknown>[] };
    expect(cashSessions.find((s) => s.id === 'cerrado-en-oficina')?.conteosAnotados).toEqual([expect.objectContaining(count)]);
  });
});
