// The drawer's bills by serial, the ledger, the server snapshot and the shift ids.
import { describe, expect, test } from 'vitest';
import { select, setSqlBackend } from './db';
import {
  billetesEnGaveta,
  fondoPendienteLocal,
  getBillStock,
  findBillBySerial,
  guardarFotoDeLaGaveta,
  anotarEnLaGaveta,
  recordCashBills,
  type CashBillRow,
} from './drawer';
import { markLocalCashSessionSynced, sessionIdsAlike, upsertLocalCashSession } from './shifts';
import { useLocalDb } from './testing/use-local-db';

const currentDb = useLocalDb();

const bill = (id: string, extra: Partial<CashBillRow> = {}): CashBillRow => ({
  id, cashSessionId: 's1', currency: 'USD', denomination: 20, serial: `SER${id}`, direction: 'in', reason: 'sale', terminalId: 't1', ...extra,
});

describe('bills', () => {
  test('three $20 in and one out naming the second leave the first and the third', async () => {
    await recordCashBills([bill('a'), bill('b'), bill('c'), bill('d', { direction: 'out', reason: 'change', fromBillId: 'b', serial: '  ' }),
      bill('e', { currency: 'EUR', denomination: 50 })]);
    expect((await billetesEnGaveta('s1')).map((b) => b.id)).toEqual(['a', 'c']);
    expect(await getBillStock('s1')).toEqual([
      { currency: 'EUR', denomination: 50, count: 1 },
      { currency: 'USD', denomination: 20, count: 2 },
    ]);
    const [out] = await select<{ serial: string | null }>("SELECT serial FROM cash_bills WHERE id = 'd'");
    expect(out?.serial).toBeNull();
  });

  test('57 bills are written in 2 statements', async () => {
    let statements = 0;
    const service = currentDb().service();
    setSqlBackend(async (url) => {
      const db = await service.load(url);
      return { ...db, execute: (q, v) => { if (q.startsWith('INSERT INTO cash_bills')) statements += 1; return db.execute(q, v); } };
    });
    await recordCashBills(Array.from({ length: 57 }, (_, i) => bill(`b${i}`)));
    expect(statements).toBe(2);
    expect(await select('SELECT id FROM cash_bills')).toHaveLength(57);
  });

  test('the float of the last close waits for the next opening until it is received', async () => {
    await recordCashBills([
      bill('old', { cashSessionId: 's0', reason: 'close', destination: 'fondo', direction: 'out' }),
      bill('f1', { reason: 'close', destination: 'fondo', direction: 'out', denomination: 10 }),
      bill('f2', { reason: 'close', destination: 'fondo', direction: 'out', denomination: 50, currency: 'EUR' }),
      bill('f3', { reason: 'close', destination: 'fondo', direction: 'out', denomination: 20 }),
    ]);
    expect((await fondoPendienteLocal('t1')).map((b) => b.id)).toEqual(['f3', 'f1', 'f2']);
    await recordCashBills([bill('in1', { cashSessionId: 's2', reason: 'opening', fromBillId: 'f3' })]);
    expect((await fondoPendienteLocal('t1')).map((b) => b.id)).toEqual(['f1', 'f2']);
  });

  test('a serial search takes the typed text literally', async () => {
    await recordCashBills([bill('a', { serial: 'AB12_9' }), bill('b', { serial: 'ab1239' })]);
    expect((await findBillBySerial(' b12_ ')).map((r) => r.id)).toEqual(['a']);
    expect(await findBillBySerial('  ')).toEqual([]);
  });
});

describe('ledger, snapshot and shift ids', () => {
  test('a ledger entry recorded twice is stored once; an empty snapshot clears the shift', async () => {
    const entry = { id: 'l1', kind: 'deposit', paymentMethod: 'EFECTIVO_USD', amountUsd: 10, amountBs: 0 };
    await anotarEnLaGaveta('s1', entry);
    await anotarEnLaGaveta('s1', { ...entry, amountUsd: 99 });
    expect(await select('SELECT amount_usd FROM cash_ledger')).toEqual([{ amount_usd: 10 }]);
    await guardarFotoDeLaGaveta('s1', [{ id: 'm1', type: 'sale', paymentMethod: 'ZELLE', amountUsd: '5.5', amountBs: 'x', createdAt: 'now' }]);
    expect(await select('SELECT amount_usd, amount_bs FROM server_cash_movements')).toEqual([{ amount_usd: 5.5, amount_bs: 0 }]);
    await guardarFotoDeLaGaveta('s1', []);
    expect(await select('SELECT * FROM server_cash_movements')).toEqual([]);
  });

  test('a shift synced under a new id pairs the ids and moves its bills, due again', async () => {
    await upsertLocalCashSession({ id: 'loc', terminalId: 't1', branchId: 'b1', status: 'open', openedAt: 'x', closedAt: null,
      openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {}, syncStatus: 'pending' });
    await recordCashBills([bill('a', { cashSessionId: 'loc' })]);
    await select("UPDATE cash_bills SET synced_at = datetime('now') RETURNING id");
    await markLocalCashSessionSynced('loc', 'srv');
    expect(await select('SELECT cash_session_id, synced_at FROM cash_bills')).toEqual([{ cash_session_id: 'srv', synced_at: null }]);
    expect(await sessionIdsAlike('srv')).toEqual(['srv', 'loc']);
    expect(await sessionIdsAlike('loc')).toEqual(['loc', 'srv']);
    await select("UPDATE cash_bills SET synced_at = datetime('now') RETURNING id");
    await markLocalCashSessionSynced('srv', 'srv');
    expect(await select('SELECT cash_session_id FROM cash_bills WHERE synced_at IS NOT NULL')).toHaveLength(1);
  });
});
