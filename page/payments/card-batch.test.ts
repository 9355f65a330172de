// Batch readings and closes over the real schema, the real SiTef provider and the card
// agent simulator (the host's HTTP client carried out by Node's): the rows each leaves,
// the batches found closed elsewhere, the refused and the forced close, and the close
// refused here while a charge is unresolved. The comparison rules as tables.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { SimulatedCardAgent } from '../../e2e/fixtures/card-agent-sim';
import {
  beginTerminalCharge, listOpenBatchGroups, resolveTerminalCharge, type OpenBatchGroup,
} from '../local-db/card-journal';
import { select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { HttpRequest } from '../platform/http';
import sitef from '../providers/sitef.provider';
import { httpFetchOverNode } from '../providers/testing/loopback-agent';
import { useSimulatedCardAgent } from '../providers/testing/simulated-agent';
import type { CardPaymentProvider } from '../providers/types';
import {
  closeTerminalBatch, compareBatchTotals, recordClosedElsewhere, isTerminalNotRegistered, olderOpenBatches, readBatchTotals, systemGroupOf,
  unresolvedChargesText, type BatchContext,
} from './card-batch';
import { printedTexts, usePrinterTill } from './testing/printer-till';

const target = vi.hoisted(() => ({ origin: '' }));

vi.mock('../platform/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../platform/http')>()),
  httpFetch: (request: HttpRequest) => httpFetchOverNode(request),
  cardAgentOrigin: () => target.origin,
}));

useLocalDb();
const bridge = usePrinterTill();

const group = (batch: string, totalBs: number, extra: Partial<OpenBatchGroup> = {}): OpenBatchGroup => ({
  provider: 'sitef', batch, methodCodes: 'TDD', count: 1, totalBs, creditBs: 0, debitBs: totalBs, creditCount: 0, debitCount: 1, ...extra,
});

describe('compareBatchTotals', () => {
  test.each([
    { name: 'a cent apart matches', system: group('12', 999.99), terminal: { totalBs: 1000, debitBs: 1000 }, total: 0.01, matches: true, split: false },
    { name: 'two cents apart does not', system: group('12', 999.98), terminal: { totalBs: 1000, debitBs: 1000 }, total: 0.02, matches: false, split: false },
    { name: 'the system ahead is negative', system: group('12', 1000), terminal: { totalBs: 999.5, debitBs: 999.5 }, total: -0.5, matches: false, split: false },
    { name: 'missing terminal figures count as 0', system: group('12', 10.1), terminal: null, total: -10.1, matches: false, split: false },
    {
      name: 'the amount matches but not the split', system: group('12', 1000, { creditBs: 500, debitBs: 500 }),
      terminal: { totalBs: 1000, creditBs: 400, debitBs: 600 }, total: 0, matches: true, split: true,
    },
  ])('$name', ({ system, terminal, total, matches, split }) => {
    const comparison = compareBatchTotals(system, terminal);
    expect(comparison).toMatchObject({ totalDiffBs: total, matches, splitMismatch: split });
  });
});

describe('the batch rules', () => {
  const groups = [group('9', 5), group('10', 1), group('11', 2), group('12', 3), group('X', 4)];

  test.each([
    { current: '12', older: ['9', '10', '11'] },
    { current: '10', older: ['9'] },
    { current: '9', older: [] },
    { current: 'abc', older: [] },
    { current: '', older: [] },
    { current: null, older: [] },
  ])('on batch $current the older open batches are $older', ({ current, older }) => {
    expect(olderOpenBatches(groups, current).map((g) => g.batch)).toEqual(older);
  });

  test('systemGroupOf compares as text, else a group of zeros', () => {
    expect(systemGroupOf(groups, '11')).toBe(groups[2]);
    expect(systemGroupOf(groups, '011')).toMatchObject({ batch: '011', count: 0, totalBs: 0, creditBs: 0, debitBs: 0 });
  });

  test.each([
    { result: { message: 'El punto de venta respondió: Terminal no Registrado' }, yes: true },
    { result: { message: 'Falla', detail: 'TERMINAL NO REGISTRADA' }, yes: true },
    { result: { message: 'Error de comunicación', detail: null }, yes: false },
  ])('terminal not registered: $result.message → $yes', ({ result, yes }) => {
    expect(isTerminalNotRegistered(result)).toBe(yes);
  });
});

const batchRows = () =>
  select<Record<string, unknown>>(
    `SELECT kind, provider, acquirer, method_code, ok, outcome, message, batch, terminal, total_bs, system_total_bs, system_count
       FROM terminal_batches ORDER BY created_at, rowid`,
  );

async function journalCharge(id: string, batch: string | null, amountBs: number, status = 'settled') {
  await beginTerminalCharge({ id, clientUuid: null, provisionalNumber: id, provider: 'sitef', methodCode: 'TDD', cardType: 'debito', amountBs });
  if (status !== 'in_flight') await resolveTerminalCharge({ id, status, batch });
}

async function context(acquirer: 'platco' | 'consorcio' = 'platco'): Promise<BatchContext> {
  return { provider: 'sitef', acquirer, methodCode: 'TDD', system: await listOpenBatchGroups() };
}

describe('listOpenBatchGroups', () => {
  test('only approved and settled charges with a batch, of batches no pin-pad close names, per provider', async () => {
    await journalCharge('a', '9', 1);
    await journalCharge('b', '10', 2, 'approved');
    await journalCharge('c', '10', 3, 'voided');
    await journalCharge('d', '100', 4);
    await journalCharge('e', '', 5);
    await journalCharge('f', null, 6);
    await journalCharge('g', '11', 7, 'failed');
    await journalCharge('h', '12', 8, 'in_flight');
    await beginTerminalCharge({ id: 'i', clientUuid: null, provisionalNumber: 'i', provider: 'otro', methodCode: 'TDC', cardType: 'credito', amountBs: 9 });
    await resolveTerminalCharge({ id: 'i', status: 'settled', batch: '10' });
    await journalCharge('j', '8', 10);
    await recordClosedElsewhere({ provider: 'sitef', acquirer: 'platco', methodCode: 'TDD', system: [group('8', 10)] }, '9');

    expect((await listOpenBatchGroups()).map((g) => [g.provider, g.batch, g.count, g.totalBs])).toEqual([
      ['otro', '10', 1, 9],
      ['sitef', '10', 1, 2],
      ['sitef', '100', 1, 4],
      ['sitef', '9', 1, 1],
    ]);
  });
});

describe('with the card agent', () => {
  const simulated = useSimulatedCardAgent(target);
  let agent: SimulatedCardAgent;
  beforeEach(() => {
    agent = simulated();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  const charge = async (invoiceNumber: string, amountBs: number) => {
    const result = await sitef.sale({ amountBs, cardType: 'debito', customerDoc: 'V-1', invoiceNumber });
    expect(result.approved).toBe(true);
    await journalCharge(invoiceNumber, result.batch ?? null, amountBs);
  };

  test('reading batch 12 with groups 10, 11 and 12 writes the report and closes 10 and 11 as closed elsewhere', async () => {
    await journalCharge('a', '10', 100);
    await journalCharge('b', '10', 50.25);
    await journalCharge('c', '11', 20);
    await agent.setTerminal({ lote: 12 });
    await charge('d', 1000);

    const result = await readBatchTotals(await context());

    expect(result).toMatchObject({ approved: true, batchTotals: { batch: '12', totalBs: 1000 } });
    const text = 'Cerrado fuera del POS: el equipo ya está en el lote 12.';
    expect(await batchRows()).toEqual([
      { kind: 'report', provider: 'sitef', acquirer: 'platco', method_code: 'TDD', ok: 1, outcome: 'approved', message: 'Reporte del lote (Platco).', batch: '12', terminal: '12345678', total_bs: 1000, system_total_bs: 1000, system_count: 1 },
      { kind: 'close', provider: 'sitef', acquirer: 'platco', method_code: 'TDD', ok: 1, outcome: 'closed_elsewhere', message: text, batch: '10', terminal: null, total_bs: null, system_total_bs: 150.25, system_count: 2 },
      { kind: 'close', provider: 'sitef', acquirer: 'platco', method_code: 'TDD', ok: 1, outcome: 'closed_elsewhere', message: text, batch: '11', terminal: null, total_bs: null, system_total_bs: 20, system_count: 1 },
    ]);
    expect((await listOpenBatchGroups()).map((g) => g.batch)).toEqual(['12']);
    expect(compareBatchTotals(systemGroupOf(await listOpenBatchGroups(), '12'), result.batchTotals)).toMatchObject({ matches: true });
  });

  test('a refused close leaves an ok 0 row; the forced close sends "FORZADO", closes the batch and prints its voucher', async () => {
    await agent.setTerminal({ lote: 12 });
    await charge('a', 250.5);
    await agent.armFault({ on: '5', declined: 'ERROR CIERRE DE LOTE', times: 1 });

    const refused = await closeTerminalBatch({ ...(await context()), forced: false });
    expect(refused.approved).toBe(false);
    const forced = await closeTerminalBatch({ ...(await context()), forced: true });
    expect(forced).toMatchObject({ approved: true, batchTotals: { batch: '12', totalBs: 250.5 } });

    const closes = (await agent.requests()).filter((r) => r.opmenu === '5').map((r) => r.body);
    expect(closes).toEqual(['{"opmenu":"5","doc":""}', '{"opmenu":"5","doc":"FORZADO"}']);
    expect((await batchRows()).map((r) => [r.kind, r.ok, r.batch, r.system_total_bs])).toEqual([
      ['close', 0, null, null],
      ['close', 1, '12', 250.5],
    ]);
    expect(await listOpenBatchGroups()).toEqual([]);
    const printed = printedTexts(bridge());
    expect(printed).toHaveLength(1);
    expect(printed[0]).toContain('CIERRE DE LOTE');
  });

  test.each([
    { n: 1, text: 'Hay 1 cobro sin resolver. Resuélvalos antes de cerrar:' },
    { n: 2, text: 'Hay 2 cobros sin resolver. Resuélvalos antes de cerrar:' },
  ])('with $n unresolved charge(s) the close sends and writes nothing', async ({ n }) => {
    await agent.setTerminal({ lote: 12 });
    await charge('a', 10);
    await journalCharge('sin-respuesta', null, 30, 'in_flight');
    if (n > 1) await journalCharge('sin-venta', '12', 40, 'approved');
    const before = (await agent.requests()).length;

    const result = await closeTerminalBatch({ ...(await context()), forced: true });

    expect(result).toMatchObject({ approved: false, outcome: 'bad_request', message: unresolvedChargesText(n) });
    expect(result.message).toContain(`Hay ${n} `);
    expect(await agent.requests()).toHaveLength(before);
    expect(await batchRows()).toEqual([]);
  });

  test('a network the terminal is not registered with only informs: a row, nothing closed elsewhere', async () => {
    await journalCharge('a', '3', 10);
    await agent.setTerminal({ lote: 12 });
    const result = await readBatchTotals(await context('consorcio'));
    expect(result.approved).toBe(false);
    expect(isTerminalNotRegistered(result)).toBe(true);
    expect((await batchRows()).map((r) => [r.kind, r.ok, r.outcome])).toEqual([['report', 0, result.outcome]]);
    expect((await listOpenBatchGroups()).map((g) => g.batch)).toEqual(['3']);
  });
});

describe('a provider without batch operations', () => {
  const bare: CardPaymentProvider = {
    key: 'otro', brand: { logoUrl: '', name: 'Otro' },
    checkTerminal: async () => ({ connected: true, message: '', raw: null }),
    sale: async () => ({ approved: false, outcome: 'bad_request', message: '' }),
  };
  const find = () => bare;
  const ctx: BatchContext = { provider: 'otro', acquirer: 'platco', methodCode: null, system: [] };

  test.each([
    { name: 'reading', run: () => readBatchTotals(ctx, find), text: 'El punto de venta "otro" no permite leer el lote desde el sistema.' },
    { name: 'closing', run: () => closeTerminalBatch({ ...ctx, forced: false }, find), text: 'El punto de venta "otro" no permite cerrar el lote desde el sistema.' },
  ])('$name answers not supported and writes nothing', async ({ run, text }) => {
    expect(await run()).toMatchObject({ approved: false, outcome: 'bad_request', message: text });
    expect(await batchRows()).toEqual([]);
  });
});
