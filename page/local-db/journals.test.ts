// Card and emission journals over the real schema: what is due for upload, what is kept
// aside, and the rows that must never be overwritten.
import { describe, expect, test, vi } from 'vitest';
import {
  anotarAutorizacion,
  anotarCierreTranscrito,
  beginTerminalCharge,
  cobrosPorSubir,
  listOpenBatchGroups,
  marcarCobrosSubidos,
  recordTerminalBatch,
  resolveTerminalCharge,
  type TerminalBatchInput,
} from './card-journal';
import { maskCardText } from './card-mask';
import { execute, select } from './db';
import {
  beginEmissionAttempt,
  emisionesParaLaOficina,
  enqueuePendingEmission,
  markEmissionDone,
  markEmissionOrphan,
  marcarEmisionesSubidas,
} from './emission-journal';
import { anotarRechazo, contarLoDeLaCajaSinSubir, reintentarRechazadosDeLaCaja } from './journal-uploads';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const charge = (id: string, extra: { cardType?: string; batch?: string; txType?: string; amountBs?: number; provider?: string } = {}) =>
  beginTerminalCharge({ id, clientUuid: 'u1', provisionalNumber: '1000001', provider: extra.provider ?? 'sitef', methodCode: 'PUNTO1', cardType: extra.cardType ?? 'DEBITO', amountBs: extra.amountBs ?? 100 })
    .then(() => resolveTerminalCharge({ id, status: 'approved', batch: extra.batch ?? '12', txType: extra.txType ?? null }));

const close = (id: string, provider: string, batch: string): TerminalBatchInput => ({
  id, kind: 'close', provider, acquirer: provider, methodCode: null, ok: true, outcome: 'ok', message: null, terminal: null,
  batch, creditBs: null, debitBs: null, totalBs: null, creditCount: null, debitCount: null, verifierCode: null,
  systemTotalBs: null, systemCount: null, voucher: null, raw: null,
});

describe('card journal', () => {
  test('a charge changed after it was read for upload stays due', async () => {
    await charge('c1');
    const read = await cobrosPorSubir();
    expect(read.map((r) => r.sync_rev)).toEqual([2]);
    await resolveTerminalCharge({ id: 'c1', status: 'settled', batch: '12' });
    await marcarCobrosSubidos(read);
    expect((await cobrosPorSubir()).map((r) => r.id)).toEqual(['c1']);
    await marcarCobrosSubidos(await cobrosPorSubir());
    expect(await cobrosPorSubir()).toEqual([]);
  });

  test('a refused row waits 10 minutes, or comes back at once with "Reintentar todos"', async () => {
    await charge('c1');
    await anotarRechazo('terminal_charges', 'c1', 'x'.repeat(600));
    expect(await cobrosPorSubir()).toEqual([]);
    const aside = async (minutesAgo: number) => {
      await execute(`UPDATE terminal_charges SET sync_error_at = datetime('now', ?)`, [`-${minutesAgo} minutes`]);
      return (await cobrosPorSubir(200, true)).map((r) => r.id);
    };
    expect(await aside(5)).toEqual([]);
    expect(await aside(10)).toEqual(['c1']);
    await anotarRechazo('terminal_charges', 'c1', 'otra vez');
    expect(await cobrosPorSubir(200, true)).toEqual([]);
    await reintentarRechazadosDeLaCaja();
    expect((await cobrosPorSubir(200, true)).map((r) => r.id)).toEqual(['c1']);
    expect(await contarLoDeLaCajaSinSubir()).toBe(1);
    await expect(anotarRechazo('local_sale_tickets' as never, 'c1', 'x')).rejects.toThrow('Tabla de subida desconocida');
  });

  test('open batches: a manual close never hides a pin pad batch; credit goes by tx_type first', async () => {
    await charge('c1', { cardType: 'CREDITO', txType: 'DEBITO', amountBs: 10 });
    await charge('c2', { cardType: 'CREDITO', amountBs: 20.5 });
    await charge('c3', { batch: '13', amountBs: 5 });
    await anotarCierreTranscrito({ id: 'm1', metodo: 'PUNTO_INALAMBRICO', lote: '12', creditoBs: 1, debitoBs: 2, cajeroId: null, cantidad: 1, subido: false });
    expect(await listOpenBatchGroups()).toEqual([
      { provider: 'sitef', batch: '12', methodCodes: 'PUNTO1', count: 2, totalBs: 30.5, creditBs: 20.5, debitBs: 10, creditCount: 1, debitCount: 1 },
      { provider: 'sitef', batch: '13', methodCodes: 'PUNTO1', count: 1, totalBs: 5, creditBs: 0, debitBs: 5, creditCount: 0, debitCount: 1 },
    ]);
    await recordTerminalBatch(close('b1', 'sitef', '12'));
    expect((await listOpenBatchGroups()).map((g) => g.batch)).toEqual(['13']);
  });

  test('card numbers and track data never reach the journal', async () => {
    await beginTerminalCharge({ id: 'c1', clientUuid: null, provisionalNumber: null, provider: 'sitef', methodCode: null, cardType: 'DEBITO', amountBs: 1 });
    await resolveTerminalCharge({
      id: 'c1', status: 'approved', reference: '000123456789', cardLast4: '4111111111111111',
      voucher: 'TARJETA 4111 1111 1111 1111\nREF 000123456789',
      raw: { pan: '4111111111111111', track2: ';4111111111111111=25121010000000000000?', n: 5454545454545454 },
    });
    const [row] = await select<{ voucher: string; raw_json: string; card_last4: string }>('SELECT voucher, raw_json, card_last4 FROM terminal_charges');
    expect(row?.card_last4).toBe('1111');
    expect(row?.voucher).toBe('TARJETA ************1111\nREF 000123456789');
    expect(JSON.parse(row!.raw_json)).toEqual({ pan: '************1111', track2: '[pista omitida]', n: '************5454' });
    expect(maskCardText('%B4111111111111111^PEREZ/ANA^2512101?')).toBe('[pista omitida]');
  });

  test('a failed authorisation journal is logged and does not fail the caller', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await execute('DROP TABLE local_authorizations');
    await expect(anotarAutorizacion({ permission: 'void', reason: 'r', authorizedBy: 's', cashierId: 'c' })).resolves.toBe(false);
    expect(log).toHaveBeenCalledWith('[local-db]', expect.stringContaining('autorización'), 'void', expect.any(String));
    log.mockRestore();
  });
});

describe('emission journal', () => {
  const attempt = (clientUuid = 'e1') => beginEmissionAttempt({
    clientUuid, ticketClientUuid: 'u1', methodKey: 'hka_fiscal', port: '/dev/ttyS0', counterBefore: 41,
    counterKind: 'invoice', machineSerial: 'Z1', salePayload: { total: 1 },
  });
  const failedPrint = () => enqueuePendingEmission({
    clientUuid: 'e1', ticketClientUuid: 'u1', methodKey: 'hka_fiscal', port: '/dev/ttyS0', commands: ['i01'], error: 'sin papel',
  });
  const row = async () => (await select<Record<string, unknown>>('SELECT status, document_number, counter_before, machine_serial, sale_payload_json, commands_json FROM pending_emissions'))[0];

  test('a failed in-flight attempt becomes a pending retry', async () => {
    expect(await attempt()).toBe(true);
    expect(await failedPrint()).toBe(true);
    expect(await row()).toMatchObject({ status: 'pending', counter_before: null, sale_payload_json: null, commands_json: '["i01"]' });
  });

  test.each([
    { status: 'orphan', mark: markEmissionOrphan },
    { status: 'done', mark: markEmissionDone },
  ])('an "$status" row keeps its number, counter, serial and snapshot', async ({ status, mark }) => {
    await attempt();
    await mark('e1', '00000042');
    const before = await row();
    expect(await failedPrint()).toBe(false);
    expect(await attempt()).toBe(false);
    expect(await row()).toEqual(before);
    expect(before).toMatchObject({ status, document_number: '00000042', counter_before: 41, machine_serial: 'Z1' });
  });

  test('the back office hears of orphans at once and of in-flight rows after 2 minutes', async () => {
    await attempt('young');
    await attempt('old');
    await attempt('orphan');
    await markEmissionOrphan('orphan', '7');
    await execute("UPDATE pending_emissions SET created_at = strftime('%Y-%m-%d %H:%M:%f', 'now', '-2 minutes', '-1 seconds') WHERE client_uuid = 'old'");
    const due = await emisionesParaLaOficina();
    expect(due.map((r) => r.client_uuid).sort()).toEqual(['old', 'orphan']);
    await marcarEmisionesSubidas(due);
    expect(await emisionesParaLaOficina()).toEqual([]);
    await markEmissionDone('old', '8');
    expect((await emisionesParaLaOficina()).map((r) => r.client_uuid)).toEqual(['old']);
  });
});

describe('Z queue', () => {
  test('the last Z is found by the exact serial, never as a LIKE pattern', async () => {
    const { enqueueFiscalZ, findLastLocalFiscalZ, recordarUltimoZDelServidor } = await import('./fiscal-journal');
    await enqueueFiscalZ({ machineSerial: 'Z1X', zNumber: 300 });
    await enqueueFiscalZ({ machineSerial: 'Z_', zNumber: 9 });
    await enqueueFiscalZ({ machineSerial: 'Z_', zNumber: 10 });
    await enqueueFiscalZ({ machineSerial: 'Z_', zNumber: 10, dup: true });
    expect(await findLastLocalFiscalZ('Z_')).toEqual({ machineSerial: 'Z_', zNumber: 10 });
    expect(await findLastLocalFiscalZ('Z%')).toBeNull();
    await recordarUltimoZDelServidor('Z_', { zNumber: 10, closedAt: 'x', lastInvoiceNumber: 5 });
    expect((await findLastLocalFiscalZ('Z_'))?.zNumber).toBe(10);
    await recordarUltimoZDelServidor('Z_', { zNumber: 120, closedAt: '2025-03-07T23:00:00Z', lastInvoiceNumber: '00000900' });
    expect(await findLastLocalFiscalZ('Z_')).toMatchObject({ zNumber: 120, totalTax: 0, lastInvoiceNumber: '00000900' });
  });
});
