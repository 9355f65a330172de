// The journal upload against the simulator on loopback and a real pos.db: halving a
// refused batch within its budget, rows set aside and tried again later, snapshots sent
// only when they changed, and the bill rows as the office reads them.
import { beforeEach, expect, test, vi } from 'vitest';
import { beginTerminalCharge } from '../local-db/card-journal';
import { execute, select } from '../local-db/db';
import { recordCashBills } from '../local-db/drawer';
import { reintentarRechazadosDeLaCaja } from '../local-db/journal-uploads';
import { saveSuspendedTicket } from '../local-db/parked-sales';
import { CLAVE_CAJA_EMPAREJADA } from '../local-db/sale-queue';
import { setLocalSetting } from '../local-db/settings';
import { rememberSessionId } from '../local-db/shifts';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { resetConnectivityForTests } from './connectivity';
import { isoOf, subirBilletesPendientes, subirLoDeLaCaja } from './journal-upload';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const CONTROL = 'POST /v1/control-de-caja/sincronizar';
const chargeId = (n: number) => `ch-${String(n).padStart(3, '0')}`;
type Records = Record<string, Record<string, unknown>[] | undefined>;
const records = async () => (await fx.sim.control('GET', '/records')) as Records;
/** Requests of the control route that carried card charges. */
const chargePosts = async () =>
  (await fx.sim.requests()).filter((r) => r.path === '/v1/control-de-caja/sincronizar' && ((r.body as { cobros?: unknown[] }).cobros?.length ?? 0) > 0);
const refuse = (n: number) => fx.sim.arm({ route: CONTROL, status: 422, body: { message: `Cobro ${chargeId(n)} sin lote.` }, bodyIncludes: `"id":"${chargeId(n)}"` });
const setAside = () => select<{ id: string; sync_error: string }>('SELECT id, sync_error FROM terminal_charges WHERE sync_error IS NOT NULL ORDER BY id');

async function charges(n: number): Promise<void> {
  for (let i = 1; i <= n; i++) {
    await beginTerminalCharge({ id: chargeId(i), clientUuid: null, provisionalNumber: null, provider: 'manual', methodCode: 'TD', cardType: 'debit', amountBs: i });
  }
}

test('100 charges with one refused: 15 requests, 99 uploaded, the one set aside with the message and reported once', async () => {
  await charges(100);
  await refuse(4);
  expect(await subirLoDeLaCaja()).toEqual({ subidas: 99, rechazadas: 1 });
  expect(await chargePosts()).toHaveLength(15);
  expect(await setAside()).toEqual([{ id: 'ch-004', sync_error: 'Cobro ch-004 sin lote.' }]);
  expect(await subirLoDeLaCaja()).toEqual({ subidas: 0, rechazadas: 0 }); // set aside for 10 minutes
  const logs = (await records()).errorLogs ?? [];
  expect(logs.map((l) => [l.message, l.context])).toEqual([
    ['El servidor no aceptó un cobro con tarjeta: Cobro ch-004 sin lote.', { id: 'ch-004', tabla: 'terminal_charges' }],
  ]);
});

test('rows 4 and 71 refused: 20 requests, 68 uploaded, 1 set aside, the rest on the next upload', async () => {
  await charges(100);
  await refuse(4);
  await refuse(71);
  expect(await subirLoDeLaCaja()).toEqual({ subidas: 68, rechazadas: 1 });
  expect(await chargePosts()).toHaveLength(20);
  expect(await subirLoDeLaCaja()).toEqual({ subidas: 30, rechazadas: 1 });
  expect((await setAside()).map((r) => r.id)).toEqual(['ch-004', 'ch-071']);
  expect((await records()).cardCharges).toHaveLength(98);
});

test('a set-aside row goes again after 10 minutes, alone, at most 5 an upload, or at once when the operator asks', async () => {
  await charges(7);
  await fx.sim.arm({ route: CONTROL, status: 422, body: { message: 'No.' }, bodyIncludes: '"cobros":[{' });
  await subirLoDeLaCaja();
  await fx.sim.control('DELETE', '/faults');
  await fx.sim.control('DELETE', '/requests');
  expect(await subirLoDeLaCaja()).toEqual({ subidas: 0, rechazadas: 0 });
  await execute("UPDATE terminal_charges SET sync_error_at = datetime('now', '-11 minutes')");
  expect(await subirLoDeLaCaja()).toEqual({ subidas: 5, rechazadas: 0 });
  expect((await chargePosts()).map((r) => (r.body as { cobros: unknown[] }).cobros.length)).toEqual([1, 1, 1, 1, 1]);
  await execute("UPDATE terminal_charges SET sync_error_at = datetime('now') WHERE sync_error IS NOT NULL");
  await reintentarRechazadosDeLaCaja();
  expect(await subirLoDeLaCaja()).toEqual({ subidas: 2, rechazadas: 0 });
});

test('an unchanged parked-sales snapshot or queue summary is not sent again', async () => {
  await setLocalSetting(CLAVE_CAJA_EMPAREJADA, TEST_TERMINAL);
  await saveSuspendedTicket({
    id: 'p-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, docRef: 'P-1', refCompact: 'P1', customerDoc: null, customerName: null,
    cashierName: 'Ana', itemCount: 2, totalUsd: 4.5, payload: { payments: [{ paymentMethod: 'EFECTIVO_USD', amountUsd: 1 }] },
  });
  await subirLoDeLaCaja();
  await subirLoDeLaCaja();
  const r = await records();
  expect(r.parkedSalesSnapshots).toHaveLength(1);
  expect(r.parkedSalesSnapshots?.[0]?.parqueadas).toEqual([
    expect.objectContaining({ id: 'p-1', itemCount: 2, pagos: [expect.objectContaining({ metodo: 'EFECTIVO_USD', montoUsd: 1 })] }),
  ]);
  expect(r.queueSummaries).toHaveLength(1);
});

test('a bill goes without blank fields, with its time as ISO and the server shift id', async () => {
  expect(isoOf('2025-01-02 03:04:05')).toBe('2025-01-02T03:04:05.000Z');
  await rememberSessionId('cs-local', 'srv-7');
  await recordCashBills([{ id: 'bill-1', cashSessionId: 'cs-local', currency: 'USD', denomination: 20, direction: 'in', reason: 'venta', serial: '', notes: null }]);
  expect(await subirBilletesPendientes()).toEqual({ subidas: 1, rechazadas: 0 });
  const [post] = (await fx.sim.requests()).filter((r) => r.path === '/v1/cash-bills/sync');
  const [bill] = (post?.body as { bills: Record<string, unknown>[] }).bills;
  expect(bill).toEqual({
    cashSessionId: 'srv-7', currency: 'USD', denomination: 20, direction: 'in', id: 'bill-1', reason: 'venta',
    occurredAt: expect.stringMatching(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.000Z$/),
  });
});
