// The till's shift and the shift operations queued offline, over the real schema.
import { describe, expect, test } from 'vitest';
import { execute, select } from './db';
import {
  aperturaSinSubir,
  clearLocalCashSession,
  devolverOperacionALaCola,
  enqueuePendingCashOp,
  findLocalCashSessionById,
  findLocalCashSessionByTerminal,
  listPendingCashOps,
  markCashOpFailed,
  markCashOpSynced,
  markCashOpSyncing,
  rememberSessionId,
  resolveSessionId,
  upsertLocalCashSession,
  type CashSessionInput,
} from './shifts';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const op = (clientUuid: string, opType: string, localSessionId = 'loc1') =>
  enqueuePendingCashOp({ clientUuid, opType, terminalId: 't1', branchId: 'b1', payload: { opType }, localSessionId });

const queue = async () =>
  (await listPendingCashOps()).map((r) => ({ id: r.client_uuid, status: r.sync_status, attempts: r.sync_attempts, error: r.last_error }));

describe('queued shift operations', () => {
  test('an operation is queued once, oldest first, and leaves the queue when the server has it', async () => {
    await op('open1', 'open');
    await op('mov1', 'movement');
    await execute("UPDATE pending_cash_ops SET created_at = '2025-03-07 09:00:00' WHERE client_uuid = 'mov1'");
    await expect(op('open1', 'open')).rejects.toThrow();
    expect(await queue()).toEqual([
      { id: 'mov1', status: 'pending', attempts: 0, error: null },
      { id: 'open1', status: 'pending', attempts: 0, error: null },
    ]);
    const [row] = await select<{ payload_json: string; terminal_id: string; branch_id: string }>(
      "SELECT payload_json, terminal_id, branch_id FROM pending_cash_ops WHERE client_uuid = 'open1'");
    expect(row).toEqual({ payload_json: '{"opType":"open"}', terminal_id: 't1', branch_id: 'b1' });

    await markCashOpSynced('mov1');
    expect((await queue()).map((r) => r.id)).toEqual(['open1']);
  });

  test('syncing counts the attempt; a failure keeps 500 characters; back to the queue clears it', async () => {
    await op('open1', 'open');
    await markCashOpSyncing('open1');
    expect(await queue()).toEqual([{ id: 'open1', status: 'syncing', attempts: 1, error: null }]);
    await markCashOpFailed('open1', new Error('x'.repeat(700)));
    const [failed] = await queue();
    expect(failed).toMatchObject({ status: 'failed', attempts: 1 });
    expect(failed?.error).toHaveLength(500);
    await markCashOpSyncing('open1');
    await devolverOperacionALaCola('open1');
    expect(await queue()).toEqual([{ id: 'open1', status: 'pending', attempts: 2, error: null }]);
  });

  test.each([
    { why: 'pending', move: async () => {}, waits: true },
    { why: 'syncing', move: () => markCashOpSyncing('open1'), waits: true },
    { why: 'failed', move: () => markCashOpFailed('open1', 'HTTP 500'), waits: true },
    { why: 'uploaded', move: () => markCashOpSynced('open1'), waits: false },
  ])('an opening $why: aperturaSinSubir is $waits', async ({ move, waits }) => {
    await op('open1', 'open');
    await op('close2', 'close', 'loc2');
    await move();
    expect(await aperturaSinSubir('loc1')).toBe(waits);
    // Another shift's operations, and operations other than the opening, never count.
    expect(await aperturaSinSubir('loc2')).toBe(false);
  });
});

describe('the till shift and its ids', () => {
  const shift = (id: string, terminalId: string): CashSessionInput => ({
    id, terminalId, branchId: 'b1', status: 'open', openedAt: '2025-03-07T12:00:00Z', closedAt: null,
    openingAmountUsd: 20, openingAmountBs: 500, closingDeclaredUsd: null, closingDeclaredBs: null, payload: { id },
  });

  test('one shift per till: a new one replaces the till\'s earlier row only', async () => {
    await upsertLocalCashSession(shift('s1', 't1'));
    await upsertLocalCashSession(shift('s9', 't9'));
    await upsertLocalCashSession({ ...shift('s2', 't1'), syncStatus: 'pending' });
    expect(await findLocalCashSessionById('s1')).toBeNull();
    expect(await findLocalCashSessionByTerminal('t1')).toMatchObject({ id: 's2', sync_status: 'pending', payload_json: '{"id":"s2"}', opening_amount_bs: 500 });
    await clearLocalCashSession('t1');
    expect(await findLocalCashSessionByTerminal('t1')).toBeNull();
    expect(await findLocalCashSessionByTerminal('t9')).toMatchObject({ id: 's9', sync_status: 'synced' });
  });

  test('a pair of ids is kept only when both are given and differ; a later pair replaces it', async () => {
    await rememberSessionId('loc', null);
    await rememberSessionId(null, 'srv');
    await rememberSessionId('same', 'same');
    expect(await select('SELECT * FROM session_id_map')).toEqual([]);
    await rememberSessionId('loc', 'srv1');
    await rememberSessionId('loc', 'srv2');
    expect(await resolveSessionId('loc')).toBe('srv2');
    expect(await resolveSessionId('srv2')).toBeNull();
  });
});
