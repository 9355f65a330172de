// The till's shift over a real pos.db and the back-end simulator on loopback: opening
// online and offline, the 409 at opening, movements and the close with their keys, and
// what the current-shift query answers in each state.
import { describe, expect, test, vi } from 'vitest';
import { siguienteNumeroDeMovimiento } from '../local-db/counters';
import { select } from '../local-db/db';
import { enqueuePendingCashOp } from '../local-db/shifts';
import { TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_TERMINAL } from '../../simulators/backend/testing';
import { syncPendingTickets } from '../sync/upload-pass';
import { registrarMovimientoDeEfectivo } from './movement-registration';
import { movementToast } from './movement-rules';
import { fetchCurrentCashSession, refrescarFotoDeLaGaveta, seedMovementNumbers } from './cash-session';
import {
  CIERRE_ANTERIOR_SIN_SUBIR,
  closeCashSession,
  openCashSession,
  registerCashMovement,
  TERMINAL_NO_CACHEADO,
  type MovementRequest,
} from './shift-operations';
import { testOpening, useShiftFixture } from './testing/shift-fixture';

const fx = useShiftFixture();

const OPEN = 'POST /v1/cash-sessions/open';
const opening = testOpening();
const deposit: MovementRequest = {
  type: 'deposit', paymentMethod: 'EFECTIVO_USD', amountUsd: 40, amountBs: 0, notes: 'Fondo de cambio', cashierUserId: 'u-1',
  numero: 'CAR-CAJA-T1-000001', clientCreatedAt: '2026-12-17T12:05:00.000Z',
};

const requests = async (method: string, path: RegExp) => (await fx.sim.requests()).filter((r) => r.method === method && path.test(r.path));
const records = async () => (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>;
const localShift = async () => (await select<{ id: string; status: string; sync_status: string }>(
  'SELECT id, status, sync_status FROM local_cash_sessions WHERE terminal_id = ?', [TEST_TERMINAL]))[0];
const queued = () => select<{ client_uuid: string; op_type: string; local_session_id: string; payload_json: string }>(
  'SELECT client_uuid, op_type, local_session_id, payload_json FROM pending_cash_ops ORDER BY rowid');
const seedShift = (shift: Record<string, unknown>) => fx.sim.control('POST', '/records/cashSessions', { openedAt: '2026-12-17T08:00:00.000Z', ...shift });

describe('opening', () => {
  test('online: the request goes with "enLinea" and a key, the answer is mirrored as synced and is the current shift', async () => {
    const result = await openCashSession(opening);
    expect(result).toMatchObject({ online: true, session: { status: 'open', terminalId: TEST_TERMINAL, openingAmountUsd: 40 } });
    const [post] = await requests('POST', /\/open$/);
    expect(post?.body).toMatchObject({ ...opening, enLinea: true });
    expect(post?.idempotencyKey).toEqual(expect.any(String));
    expect(await localShift()).toEqual({ id: result.session.id, status: 'open', sync_status: 'synced' });
    expect((await fetchCurrentCashSession(TEST_TERMINAL))?.id).toBe(result.session.id);
  });

  test.each([
    { when: 'the server answers that it has none', currentFails: false },
    { when: 'the server cannot be reached', currentFails: true },
  ])('dropped: a pending local shift and one queued "open" under its UUID; the current shift is it when $when', async ({ currentFails }) => {
    await fx.sim.arm({ route: OPEN, drop: true });
    const result = await openCashSession(opening);
    expect(result).toMatchObject({ online: false, session: { status: 'open', branchId: TEST_BRANCH, openingAmountBs: 150 } });
    const id = result.session.id;
    expect(result).toMatchObject({ clientUuid: id });
    expect(await localShift()).toEqual({ id, status: 'open', sync_status: 'pending' });
    const ops = await queued();
    expect(ops.map(({ client_uuid, op_type, local_session_id }) => ({ client_uuid, op_type, local_session_id })))
      .toEqual([{ client_uuid: id, op_type: 'open', local_session_id: id }]);
    expect(JSON.parse(ops[0]!.payload_json)).toEqual(opening);
    if (currentFails) await fx.sim.arm({ route: 'GET /v1/cash-sessions/current', drop: true });
    expect((await fetchCurrentCashSession(TEST_TERMINAL))?.id).toBe(id);
  });

  test('offline on a till this computer never cached: the first start needs the network', async () => {
    await fx.sim.arm({ route: OPEN, drop: true });
    await expect(openCashSession({ ...opening, terminalId: 't-sin-cache' })).rejects.toThrow(TERMINAL_NO_CACHEADO);
    expect(await queued()).toEqual([]);
  });

  const THEIRS = '0b7d3a52-1111-4000-8000-00000000a001';
  test.each([
    { named: 'an open shift of this till', shift: { id: THEIRS, terminalId: TEST_TERMINAL, status: 'open' }, adopted: true },
    { named: 'an open shift of another till', shift: { id: THEIRS, terminalId: TEST_OTHER_TERMINAL, status: 'open' }, adopted: false },
    { named: 'a closed shift of this till', shift: { id: THEIRS, terminalId: TEST_TERMINAL, status: 'closed' }, adopted: false },
    { named: 'a shift the server does not hold', shift: null, adopted: false },
  ])('a 409 naming $named: adopted $adopted, else its own error stands', async ({ shift, adopted }) => {
    if (shift) await seedShift(shift);
    const message = `La caja ya tiene una sesión abierta: ${THEIRS}`;
    await fx.sim.arm({ route: OPEN, status: 409, body: { message }, times: 1 });
    const attempt = openCashSession(opening);
    if (adopted) {
      expect(await attempt).toMatchObject({ online: true, session: { id: THEIRS } });
      expect(await localShift()).toEqual({ id: THEIRS, status: 'open', sync_status: 'synced' });
    } else {
      await expect(attempt).rejects.toThrow(message);
      expect(await localShift()).toBeUndefined();
    }
  });

  test('a 409 while the last close waits in the queue: the cashier is told to wait, and the upload starts', async () => {
    await seedShift({ id: 'turno-viejo', terminalId: TEST_TERMINAL, status: 'open' });
    await enqueuePendingCashOp({
      clientUuid: 'cierre-1', opType: 'close', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH,
      payload: { closingDeclaredUsd: 10, sessionId: 'turno-viejo' }, localSessionId: 'turno-viejo',
    });
    await expect(openCashSession(opening)).rejects.toThrow(CIERRE_ANTERIOR_SIN_SUBIR);
    await vi.waitFor(async () => expect(await requests('POST', /turno-viejo\/close$/)).toHaveLength(1));
  });
});

describe('movements and the close', () => {
  test.each([
    {
      what: 'a movement', route: 'POST /v1/cash-sessions/:id/movements', post: /\/movements$/, key: 'mov-1',
      run: (id: string) => registerCashMovement({ sessionId: id, clientUuid: 'mov-1', request: deposit }),
    },
    {
      what: 'a close', route: 'POST /v1/cash-sessions/:id/close', post: /\/close$/, key: undefined,
      run: (id: string) => closeCashSession({ sessionId: id, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, request: { closingDeclaredUsd: 40 } }),
    },
  ])('$what posted live carries its client UUID as key; lost after the work, the queued copy creates nothing twice', async ({ route, post, run, key }) => {
    const { session } = await openCashSession(opening);
    await fx.sim.arm({ route, dropAfter: true, times: 1 });
    const result = await run(session.id);
    expect(result).toMatchObject({ online: false });
    const [live] = await requests('POST', post);
    const ops = await queued();
    expect(ops).toHaveLength(1);
    expect(live?.idempotencyKey).toBe(ops[0]!.client_uuid);
    if (key) expect(live?.idempotencyKey).toBe(key);
    await syncPendingTickets(TEST_BRANCH);
    expect(await queued()).toEqual([]);
    const all = await records();
    expect((all.cashMovements ?? []).length + (all.cashCloses ?? []).length).toBe(1);
  });

  test('a deposit while the opening waits in the queue is queued too, never posted', async () => {
    await fx.sim.arm({ route: OPEN, drop: true });
    const { session } = await openCashSession(opening);
    expect(await registerCashMovement({ sessionId: session.id, request: deposit })).toMatchObject({ online: false });
    expect(await requests('POST', /\/movements$/)).toEqual([]);
    expect((await queued()).map((o) => o.op_type)).toEqual(['open', 'movement']);
    expect(await select('SELECT session_id, kind, amount_usd FROM cash_ledger')).toEqual([{ session_id: session.id, kind: 'deposit', amount_usd: 40 }]);
  });

  test('a $40 deposit in two serialised $20 bills while the opening waits: queued, two "in" rows with their serials, nothing posted', async () => {
    await fx.sim.arm({ route: OPEN, drop: true });
    const { session } = await openCashSession(opening);
    const done = await registrarMovimientoDeEfectivo({
      sessionId: session.id, cashierUserId: 'u-1', type: 'deposit', currency: 'usd', amount: 40, rate: 36.5, reason: 'Fondo de cambio',
      counts: { 20: '2' }, serials: { 20: ['AB123', 'CD456'] },
    });
    expect(movementToast('deposit', done.numero, done.online)).toBe('Carga encolado (CAR-CAJA-T1-000001) — se sube al reconectar.');
    expect((await queued()).map((o) => o.op_type)).toEqual(['open', 'movement']);
    expect(await select("SELECT direction, reason, denomination, serial, cash_session_id FROM cash_bills ORDER BY serial")).toEqual([
      { direction: 'in', reason: 'movement', denomination: 20, serial: 'AB123', cash_session_id: session.id },
      { direction: 'in', reason: 'movement', denomination: 20, serial: 'CD456', cash_session_id: session.id },
    ]);
    expect(await requests('POST', /\/movements$/)).toEqual([]);
  });

  test('a close queued offline leaves the local row closed and pending; the current shift is then none', async () => {
    const { session } = await openCashSession(opening);
    await fx.sim.arm({ route: 'POST /v1/cash-sessions/:id/close', drop: true });
    expect(await closeCashSession({ sessionId: session.id, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, request: { closingDeclaredUsd: 40 } }))
      .toMatchObject({ online: false, detrasDeLaCola: false });
    expect(await localShift()).toEqual({ id: session.id, status: 'closed', sync_status: 'pending' });
    expect(await fetchCurrentCashSession(TEST_TERMINAL)).toBeNull();
  });

  test('online close deletes the local row', async () => {
    const { session } = await openCashSession(opening);
    expect(await closeCashSession({ sessionId: session.id, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, request: { closingDeclaredUsd: 40 } }))
      .toMatchObject({ online: true, session: { status: 'closed' } });
    expect(await localShift()).toBeUndefined();
  });
});

describe('what the till keeps of the server', () => {
  test('the drawer copy holds the shift\'s movements from the server', async () => {
    const { session } = await openCashSession(opening);
    await registerCashMovement({ sessionId: session.id, clientUuid: 'mov-1', request: deposit });
    await refrescarFotoDeLaGaveta(session.id);
    expect(await select('SELECT session_id, type, amount_usd, client_uuid FROM server_cash_movements'))
      .toEqual([{ session_id: session.id, type: 'deposit', amount_usd: 40, client_uuid: 'mov-1' }]);
  });

  test('the voucher counters rise to the server\'s numbers', async () => {
    const { session } = await openCashSession(opening);
    await registerCashMovement({ sessionId: session.id, request: { ...deposit, numero: 'CAR-CAJA-T1-000007' } });
    await seedMovementNumbers(TEST_TERMINAL);
    expect(await siguienteNumeroDeMovimiento('deposit', 'CAJA-T1')).toBe('CAR-CAJA-T1-000008');
  });
});
