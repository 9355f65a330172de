// Card charges over the real schema: the total the till holds as charged, and which
// charges belong to a batch the terminal already closed.
import { describe, expect, test } from 'vitest';
import {
  anotarCierreTranscrito,
  beginTerminalCharge,
  listClosedBatchChargeIds,
  recordTerminalBatch,
  resolveTerminalCharge,
  sumSettledChargesBs,
  type TerminalBatchInput,
} from './card-journal';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

async function charge(id: string, status: string, amountBs: number, extra: { provider?: string; batch?: string | null } = {}) {
  await beginTerminalCharge({ id, clientUuid: null, provisionalNumber: null, provider: extra.provider ?? 'sitef', methodCode: 'PUNTO1', cardType: 'DEBITO', amountBs });
  if (status !== 'in_flight') await resolveTerminalCharge({ id, status, batch: extra.batch === undefined ? '12' : extra.batch });
}

const batch = (id: string, b: Partial<TerminalBatchInput>): TerminalBatchInput => ({
  id, kind: 'close', provider: 'sitef', acquirer: 'platco', methodCode: null, ok: true, outcome: 'ok', message: null,
  terminal: null, batch: '12', creditBs: null, debitBs: null, totalBs: null, creditCount: null, debitCount: null,
  verifierCode: null, systemTotalBs: null, systemCount: null, voucher: null, raw: null, ...b,
});

describe('sumSettledChargesBs', () => {
  test('nothing charged yet gives 0 charges and Bs 0', async () => {
    expect(await sumSettledChargesBs()).toEqual({ count: 0, totalBs: 0 });
  });

  test('only approved and settled charges count, to the cent', async () => {
    await charge('approved', 'approved', 0.1);
    await charge('settled', 'settled', 0.2);
    await charge('in-flight', 'in_flight', 1000);
    await charge('failed', 'failed', 50);
    await charge('voided', 'voided', 70);
    expect(await sumSettledChargesBs()).toEqual({ count: 2, totalBs: 0.3 });
  });
});

describe('listClosedBatchChargeIds', () => {
  test('a charge is closed only by an accepted close of its own provider and batch', async () => {
    await charge('closed', 'approved', 1);
    await charge('other-provider', 'approved', 1, { provider: 'consorcio' });
    await charge('refused-close', 'approved', 1, { batch: '13' });
    await charge('only-report', 'approved', 1, { batch: '14' });
    await charge('only-manual', 'approved', 1, { batch: '15' });
    await charge('no-batch', 'approved', 1, { batch: null });
    await recordTerminalBatch(batch('b12', {}));
    await recordTerminalBatch(batch('b13', { batch: '13', ok: false }));
    await recordTerminalBatch(batch('b14', { batch: '14', kind: 'report' }));
    await anotarCierreTranscrito({ id: 'm15', metodo: 'PUNTO1', lote: '15', creditoBs: 1, debitoBs: 0, cajeroId: null, cantidad: 1, subido: true });

    const asked = ['closed', 'other-provider', 'refused-close', 'only-report', 'only-manual', 'no-batch', 'unknown'];
    expect(await listClosedBatchChargeIds(asked)).toEqual(new Set(['closed']));
    // Only the charges asked about are answered.
    expect(await listClosedBatchChargeIds(['other-provider', 'refused-close'])).toEqual(new Set());
    expect(await listClosedBatchChargeIds([])).toEqual(new Set());

    await recordTerminalBatch(batch('c12', { provider: 'consorcio', acquirer: 'consorcio' }));
    expect(await listClosedBatchChargeIds(asked)).toEqual(new Set(['closed', 'other-provider']));
  });
});
