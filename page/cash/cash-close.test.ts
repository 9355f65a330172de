// The till close after the supervisor's PIN, over a real pos.db and the back-end simulator
// on loopback, the receipt printer behind a bridge stand-in: what the server keeps, the
// slip, the cashier's toast online, offline and after the office's own close, and the
// bill rows written once after the close (or the warning when they cannot be).
import { beforeEach, expect, test, vi } from 'vitest';
import { execute, select } from '../local-db/db';
import { recordCashBills } from '../local-db/drawer';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { printedTexts } from '../payments/testing/printer-till';
import { THERMAL_SETTINGS_FILE, resetThermalSettingsForTests } from '../receipts/settings';
import { TEST_BRANCH, TEST_TERMINAL, tillRequest } from '../../simulators/backend/testing';
import { loadCloseCandidates } from './bill-journal';
import { closeChooserView } from './close-bill-chooser';
import { billsFromCounts } from './bill-rows';
import { CERRADA_POR_LA_OFICINA, CERRADA_SIN_CONEXION, runCashClose, SESION_CERRADA, type CashCloseRun } from './cash-close';
import { fetchXReport } from './cash-session';
import { closeCashSession, openCashSession } from './shift-operations';
import { testOpening, useShiftFixture } from './testing/shift-fixture';

const fx = useShiftFixture();
let bridge: BridgeStandIn;
let shiftId = '';

beforeEach(async () => {
  const thermal = await fx.stores.load(THERMAL_SETTINGS_FILE);
  for (const [key, value] of Object.entries({ enabled: true, mode: 'network', target: '127.0.0.1:9100' })) await thermal.set(key, value);
  resetThermalSettingsForTests();
  bridge = installBridgeStandIn(() => 'ok');
  const opened = await openCashSession(testOpening({ openingAmountUsd: 40, openingAmountBs: 100 }));
  shiftId = opened.session.id;
});

const shiftOnServer = async (id = shiftId) =>
  ((await fx.sim.control('GET', '/records')) as { cashSessions: Record<string, unknown>[] }).cashSessions.find((s) => s.id === id);

async function run(changes: Partial<CashCloseRun> & { bs?: string } = {}) {
  const { bs = '100', ...rest } = changes;
  const report = await fetchXReport(shiftId);
  const done = await runCashClose({
    session: { id: shiftId, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, openingAmountUsd: 40, openingAmountBs: 100 },
    cashier: { id: 'u-1', name: 'Cajera de Prueba' }, authorizedBy: 'u-super-1', at: new Date('2026-12-17T22:00:00Z'),
    report, methods: [], count: { usdCounts: { 20: '2' }, eurCounts: null, bsDeclared: bs, others: {}, eurRate: null, usdRate: 40 },
    otherKeys: [], notes: '', bills: null, close: closeCashSession, ...rest,
  });
  await done.printed;
  return done;
}

test.each([
  { bs: '100.01', descuadre: false },
  { bs: '100.02', descuadre: true },
])('bolivars $bs against 100.00: the server keeps the count and its supervisor; the slip says off only when off', async ({ bs, descuadre }) => {
  const done = await run({ bs });
  expect(done.toast).toEqual({ kind: 'success', text: SESION_CERRADA });
  expect(await shiftOnServer()).toMatchObject({
    status: 'closed', closingDeclaredUsd: 40, closingDeclaredBs: Number(bs), authorizedByUserId: 'u-super-1',
    declaredByMethod: { EFECTIVO_USD: 40, EFECTIVO_BS: Number(bs) }, cashDenominations: [{ count: 2, currency: 'USD', denomination: 20 }],
  });
  const [slip] = printedTexts(bridge);
  expect(slip).toContain('CIERRE DE CAJA');
  expect(slip).toContain('Cajera de Prueba');
  expect(slip?.includes('CIERRE CON DESCUADRE.')).toBe(descuadre);
});

test('euros counted without a euro rate go as bills but not as "EFECTIVO_EUR"', async () => {
  const sale = await tillRequest(fx.sim, 'POST', '/v1/sales/tickets', { clientUuid: 'v-eur', cashSessionId: shiftId, payments: [{ paymentMethod: 'EFECTIVO_EUR', amountUsd: 55, amountBs: 0 }] });
  expect(sale.status).toBe(201);
  await run({ count: { usdCounts: { 20: '2' }, eurCounts: { 50: '1' }, bsDeclared: '100', others: {}, eurRate: null, usdRate: 40 } });
  const shift = await shiftOnServer();
  expect(shift?.declaredByMethod).toEqual({ EFECTIVO_USD: 40, EFECTIVO_BS: 100 });
  expect(shift?.cashDenominations).toEqual([{ count: 2, currency: 'USD', denomination: 20 }, { count: 1, currency: 'EUR', denomination: 50 }]);
  expect(printedTexts(bridge)[0]).toMatch(/Efectivo \(€\) +\$55,00 \/ € 50,00\n/);
});

test('a shift the office already closed: the count is noted there and the cashier is told', async () => {
  await fx.sim.control('POST', '/records/cashSessions', { id: 'cerrado-en-oficina', terminalId: TEST_TERMINAL, status: 'closed', openedAt: '2026-12-17T08:00:00.000Z' });
  shiftId = 'cerrado-en-oficina';
  const done = await run();
  expect(done.toast).toEqual({ kind: 'info', text: CERRADA_POR_LA_OFICINA, duration: 12_000 });
  expect((await shiftOnServer())?.conteosAnotados).toEqual([expect.objectContaining({ closingDeclaredBs: 100, authorizedByUserId: 'u-super-1' })]);
});

test('offline: a queued "close" with the shift and the count, and the offline toast', async () => {
  await fx.sim.arm({ route: 'POST /v1/cash-sessions/:id/close', drop: true });
  const done = await run();
  expect(done.toast).toEqual({ kind: 'success', text: CERRADA_SIN_CONEXION, duration: 6_000 });
  const queued = await select<{ op_type: string; payload_json: string }>('SELECT op_type, payload_json FROM pending_cash_ops WHERE op_type = ?', ['close']);
  expect(queued).toHaveLength(1);
  expect(JSON.parse(queued[0]!.payload_json)).toMatchObject({ sessionId: shiftId, closingDeclaredBs: 100, authorizedByUserId: 'u-super-1' });
});

async function withTwoTwenties(): Promise<CashCloseRun['bills']> {
  await recordCashBills(billsFromCounts('USD', { 20: '2' }, shiftId, { terminalId: TEST_TERMINAL }, { 20: ['A1', ''] }));
  const candidatos = await loadCloseCandidates(shiftId, false);
  const contados = { USD: { 20: '2' } };
  return { candidatos, contados, view: closeChooserView(candidatos, contados, { modo: 'fondo', delCajero: { porBillete: {}, sinRegistro: {} } }) };
}

const closeRows = () => select<{ destination: string }>("SELECT destination FROM cash_bills WHERE reason = 'close'");

test('bill rows that cannot be written: the close stands, "[caja]" is logged and the cashier reads the float bills', async () => {
  const bills = await withTwoTwenties();
  await execute("CREATE TRIGGER sin_espacio BEFORE INSERT ON cash_bills WHEN NEW.reason = 'close' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
  const done = await run({ bills });
  expect((await shiftOnServer())?.status).toBe('closed');
  expect(await closeRows()).toEqual([]);
  expect(done.avisos).toEqual([
    'No se pudieron anotar en la caja los billetes de este cierre. Anote a mano los que quedan de fondo para la próxima apertura: $20 A1, $20 sin serial.',
  ]);
  expect(vi.mocked(console.warn).mock.calls.some(([tag]) => String(tag).startsWith('[caja]'))).toBe(true);
});

test('the bill rows are written once, after the close; a refused close writes none, so its retry starts clean', async () => {
  const bills = await withTwoTwenties();
  await fx.sim.arm({ route: 'POST /v1/cash-sessions/:id/close', status: 422, body: { message: 'Falta la autorización.' }, times: 1 });
  await expect(run({ bills })).rejects.toThrow('Falta la autorización.');
  expect(await closeRows()).toEqual([]);
  const done = await run({ bills });
  expect(done.avisos).toEqual([]);
  expect(await closeRows()).toEqual([{ destination: 'fondo' }, { destination: 'fondo' }]);
});
