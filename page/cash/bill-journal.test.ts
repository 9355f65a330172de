// The bill rows written at the close, at the next opening and for a voided sale, on a real
// pos.db and uploaded to the back-end simulator on loopback.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { select } from '../local-db/db';
import { recordCashBills } from '../local-db/drawer';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { resetConnectivityForTests } from '../sync/connectivity';
import { billsFromCounts, billsFromSale } from './bill-rows';
import { loadCloseCandidates, recordCloseBills, recordOpeningBills, returnBillsOfVoidedSale } from './bill-journal';
import { distributeCloseBills } from './close-bills';
import { floatHandoverProblems, lastCloseFloat, loadPreviousFloat, presentFloatCounts, type PreviousFloatBill } from './float-handover';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

interface Row { id: string; cash_session_id: string | null; direction: string; reason: string; destination: string | null; from_bill_id: string | null; serial: string | null; notes: string | null; chosen_by: string | null }
const rows = (where = '1 = 1') => select<Row>(`SELECT * FROM cash_bills WHERE ${where} ORDER BY created_at, rowid`);
const uploaded = async () => ((await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>).cashBills ?? [];

/** Shift s1 took two $20 at its opening; the close counts three and keeps them all as float. */
async function closeWithThreeTwenties() {
  await recordCashBills(billsFromCounts('USD', { 20: '2' }, 's1', { terminalId: TEST_TERMINAL }, { 20: ['A1', 'B2'] }));
  return closeCountingThree();
}

async function closeCountingThree() {
  const candidatos = await loadCloseCandidates('s1', false);
  const contados = { USD: { 20: '3' } };
  const decididos = distributeCloseBills(candidatos, contados, { porBillete: {}, sinRegistro: {} }, 'fondo');
  return recordCloseBills({ cashSessionId: 's1', terminalId: TEST_TERMINAL, candidatos, contados, decididos });
}

describe('the close', () => {
  test('3 × $20 counted against 2 with "Todo queda de fondo": one "found" and three close rows, once', async () => {
    const first = await closeWithThreeTwenties();
    expect(first.anotados).toBe(4);
    const found = await rows("reason = 'found'");
    expect(found).toMatchObject([{ direction: 'in', cash_session_id: 's1', notes: 'Apareció en el conteo del cierre sin entrada registrada.' }]);
    const close = await rows("reason = 'close'");
    expect(close.map((r) => [r.direction, r.destination, r.serial, r.chosen_by])).toEqual([
      ['out', 'fondo', 'A1', 'sistema'],
      ['out', 'fondo', 'B2', 'sistema'],
      ['out', 'fondo', null, 'sistema'],
    ]);
    expect(close[2]?.from_bill_id).toBe(found[0]?.id);

    const before = await rows();
    const again = await closeCountingThree();
    expect(again).toMatchObject({ anotados: 0, avisos: [] });
    expect(await rows()).toEqual(before); // nothing written, nothing re-paired

    await first.subida;
    expect((await uploaded()).filter((b) => b.reason === 'close')).toHaveLength(3);
  });

  test('an out the system guessed takes the bill the count says is gone, and goes up again', async () => {
    await recordCashBills(billsFromCounts('USD', { 20: '2' }, 's1', { terminalId: TEST_TERMINAL }, { 20: ['A1', 'B2'] }));
    const [a, b] = await rows();
    await recordCashBills([{ id: 'o1', cashSessionId: 's1', currency: 'USD', denomination: 20, direction: 'out', reason: 'change', chosenBy: 'sistema', fromBillId: a!.id }]);
    const candidatos = await loadCloseCandidates('s1', false);
    const contados = { USD: { 20: '1' } };
    // The cashier holds A1 in her hand: B2 is the one that left.
    const decididos = distributeCloseBills(candidatos, contados, { porBillete: { [a!.id]: 'caja_fuerte', [b!.id]: 'no_esta' }, sinRegistro: {} }, null);
    const done = await recordCloseBills({ cashSessionId: 's1', terminalId: TEST_TERMINAL, candidatos, contados, decididos });
    expect(done.avisos).toEqual([]);
    expect(await rows("id = 'o1'")).toMatchObject([{ from_bill_id: b!.id, serial: 'B2', chosen_by: 'cierre' }]);
    expect(await rows("reason = 'close'")).toMatchObject([{ from_bill_id: a!.id, destination: 'caja_fuerte', chosen_by: 'cajero' }]);
  });
});

describe('the float at the next opening', () => {
  test('three float bills: one absent without a note is refused; with a note two "in" and one "missing" row', async () => {
    await (await closeWithThreeTwenties()).subida;
    const float = await loadPreviousFloat(TEST_TERMINAL);
    expect(float.map((b) => [b.denomination, b.serial])).toEqual([[20, 'A1'], [20, 'B2'], [20, null]]);

    const [f1, f2, f3] = float;
    expect(floatHandoverProblems(float, { [f1!.id]: 'esta' }, '')).toEqual(['Falta decir si están 2 billetes del fondo que dejó el cierre anterior.']);
    const decisions = { [f1!.id]: 'esta', [f2!.id]: 'no_esta', [f3!.id]: 'esta' } as const;
    expect(floatHandoverProblems(float, decisions, '  ')).toEqual(['Escriba en «Qué pasó con los billetes que faltan» por qué no están.']);
    expect(floatHandoverProblems(float, decisions, 'Se lo llevó el encargado')).toEqual([]);
    expect(presentFloatCounts(float, decisions)).toEqual({ USD: { 20: '2' }, EUR: {} });

    const opened = await recordOpeningBills({
      cashSessionId: 's2', terminalId: TEST_TERMINAL, float, decisions, note: ' Se lo llevó el encargado ', added: { USD: { counts: { 5: '1' }, serials: { 5: ['N5'] } } },
    });
    expect(opened.anotados).toBe(4);
    expect((await rows("cash_session_id = 's2' OR reason = 'missing'")).map((r) => [r.cash_session_id, r.direction, r.reason, r.from_bill_id, r.serial, r.notes])).toEqual([
      ['s2', 'in', 'opening', f1!.id, 'A1', null],
      [null, 'out', 'missing', f2!.id, 'B2', 'Se lo llevó el encargado'],
      ['s2', 'in', 'opening', f3!.id, null, null],
      ['s2', 'in', 'opening', null, 'N5', null],
    ]);
    await opened.subida;
    expect(await loadPreviousFloat(TEST_TERMINAL)).toEqual([]);
  });

  test('the server\'s float counts when the till has none, and a server that fails counts as none', async () => {
    await (await closeWithThreeTwenties()).subida;
    const onServer = await loadPreviousFloat(TEST_TERMINAL);
    await select("DELETE FROM cash_bills");
    expect((await loadPreviousFloat(TEST_TERMINAL)).map((b) => b.id)).toEqual(onServer.map((b) => b.id));
    await fx.sim.arm({ route: 'GET /v1/cash-bills/fondo-pendiente', status: 500 });
    expect(await loadPreviousFloat(TEST_TERMINAL)).toEqual([]);
  });

  test('lastCloseFloat: the till\'s own entry wins, only the latest close, dollars first then largest', () => {
    const bill = (id: string, cashSessionId: string, currency: 'USD' | 'EUR', denomination: number, occurredAt: string, serial: string | null = null): PreviousFloatBill =>
      ({ id, cashSessionId, currency, denomination, serial, occurredAt });
    const local = [bill('x', 's9', 'USD', 20, '2026-12-16 22:00:00', 'LOCAL'), bill('e', 's9', 'EUR', 50, '2026-12-16 22:00:01')];
    const server = [bill('x', 's9', 'USD', 20, '2026-12-16T22:00:00Z', 'SERVER'), bill('y', 's9', 'USD', 100, '2026-12-16T22:00:02Z'),
      bill('old', 's8', 'USD', 50, '2026-12-15T22:00:00Z')];
    expect(lastCloseFloat(local, server).map((b) => [b.id, b.serial])).toEqual([['y', null], ['x', 'LOCAL'], ['e', null]]);
  });
});

describe('a voided sale', () => {
  const sale = (cashSessionId: string) => billsFromSale([{ denomination: 20, serial: 'V1' }, { denomination: 10 }],
    { cashSessionId, clientUuid: 'venta-1', currency: 'USD', customerDoc: 'V-1', customerName: 'Ana', provisionalNumber: 'P-7', terminalId: TEST_TERMINAL });

  test.each([
    { taken: 's0', named: false },
    { taken: 's1', named: true },
  ])('bills taken in shift $taken and voided in s1: named $named, written once however often it is asked', async ({ taken, named }) => {
    await recordCashBills(sale(taken));
    const ins = await rows("direction = 'in'");
    const first = await returnBillsOfVoidedSale('venta-1', 's1');
    expect(first.anotados).toBe(2);
    expect((await rows("direction = 'out'")).map((r) => [r.cash_session_id, r.reason, r.chosen_by, r.serial, r.notes, r.from_bill_id])).toEqual([
      ['s1', 'return', 'sistema', 'V1', 'Anulación de la venta', named ? ins[0]!.id : null],
      ['s1', 'return', 'sistema', null, 'Anulación de la venta', named ? ins[1]!.id : null],
    ]);
    expect((await returnBillsOfVoidedSale('venta-1', 's1')).anotados).toBe(0);
    expect(await rows("direction = 'out'")).toHaveLength(2);
    await first.subida;
    expect((await uploaded()).filter((b) => b.reason === 'return')).toHaveLength(2);
  });

  test('a sale without bills writes nothing', async () => {
    expect((await returnBillsOfVoidedSale('otra', 's1')).anotados).toBe(0);
  });
});
