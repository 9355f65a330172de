// Thermal invoice and note numbers: reserved with their snapshot in one statement, never twice.
import { beforeEach, describe, expect, test } from 'vitest';
import { execute, select } from './db';
import { markEmissionOrphan } from './emission-journal';
import { enqueueNoteRegistration } from './fiscal-journal';
import { enqueuePendingTicket } from './sale-queue';
import { upsertLocalSaleTicket } from './ticket-cache';
import {
  anotarFacturaTermica,
  anotarNotaTermica,
  anotarOriginalConPin,
  documentoTermico,
  guardarSerieDeFacturacion,
  liberarFacturaTermica,
  marcarContadoresTermicosSembrados,
  notaTermicaYaRegistrada,
  originalConPinDeLaFoto,
  retirarOriginalConPin,
  sembrarFacturasTermicas,
  serieDeFacturacion,
} from './thermal-numbers';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const counter = async (tipo = 'factura') =>
  (await select<{ ultimo: number }>('SELECT ultimo FROM factura_termica_contador WHERE terminal_id = ? AND tipo = ?', ['t1', tipo]))[0]?.ultimo;

describe('thermal numbers', () => {
  // These tills already received their numbers from the server (the seeding has its own tests).
  beforeEach(() => marcarContadoresTermicosSembrados('t1'));

  test.each([
    { kind: 'factura' as const, n: 12, doc: '007-00000012' },
    { kind: 'nota_credito' as const, n: 3, doc: '007-NC-00000003' },
    { kind: 'nota_debito' as const, n: 3, doc: '007-ND-00000003' },
    { kind: 'factura' as const, n: 123456789, doc: '007-123456789' },
  ])('$kind $n is $doc', ({ kind, n, doc }) => expect(documentoTermico('007', n, kind)).toBe(doc));

  test.each(['07a', 'ABCDEFGHI', '', '00 7'])('series %j is not stored', async (serie) => {
    expect(await guardarSerieDeFacturacion('t1', serie)).toBe(false);
    expect(await serieDeFacturacion('t1')).toBeNull();
  });

  test('a till without a series reserves nothing', async () => {
    expect(await anotarFacturaTermica({ clientUuid: 'v1', terminalId: 't1', venta: {} })).toBeNull();
    expect(await select('SELECT * FROM pending_emissions')).toEqual([]);
  });

  test('a journal row ahead of the counter is never handed out again; a second call returns the same number', async () => {
    await guardarSerieDeFacturacion('t1', ' 007 ');
    await sembrarFacturasTermicas('t1', 'factura', 11);
    await execute(`INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, commands_json, status,
      counter_kind, machine_serial, numero_reservado, document_number) VALUES ('v0','v0','thermal_receipt','[]','orphan','invoice','007',12,'007-00000012')`);
    const first = await anotarFacturaTermica({ clientUuid: 'v1', terminalId: 't1', venta: { total: 5 } });
    expect(first).toMatchObject({ correlativo: 13, documento: '007-00000013', serie: '007', status: 'in_flight', yaLaTenia: false });
    expect(await counter()).toBe(13);
    expect(await anotarFacturaTermica({ clientUuid: 'v1', terminalId: 't1', venta: {} })).toMatchObject({ correlativo: 13, yaLaTenia: true });
  });

  test('two credit notes for one origin, asked at once, get one number', async () => {
    await guardarSerieDeFacturacion('t1', '007');
    const ask = (clientUuid: string) => anotarNotaTermica({ clientUuid, deQue: 'venta1', tipo: 'nota_credito', terminalId: 't1', nota: { n: clientUuid } });
    const [a, b] = await Promise.all([ask('nc1'), ask('nc2')]);
    expect(a?.documento).toBe('007-NC-00000001');
    expect(b?.documento).toBe('007-NC-00000001');
    expect([a?.yaLaTenia, b?.yaLaTenia].sort()).toEqual([false, true]);
    expect(await select("SELECT client_uuid FROM pending_emissions WHERE counter_kind = 'credit_note'")).toHaveLength(1);
    expect((await anotarNotaTermica({ clientUuid: 'nd1', deQue: 'venta1', tipo: 'nota_debito', terminalId: 't1', nota: {} }))?.documento).toBe('007-ND-00000001');
  });

  test('only the very last unprinted number goes back', async () => {
    await guardarSerieDeFacturacion('t1', '007');
    await anotarFacturaTermica({ clientUuid: 'v1', terminalId: 't1', venta: {} });
    await anotarFacturaTermica({ clientUuid: 'v2', terminalId: 't1', venta: {} });
    await liberarFacturaTermica('t1', 'v1');
    expect(await counter()).toBe(2);
    await liberarFacturaTermica('t1', 'v2');
    expect(await counter()).toBe(1);
    expect(await select('SELECT client_uuid FROM pending_emissions')).toEqual([]);
    expect((await anotarFacturaTermica({ clientUuid: 'v3', terminalId: 't1', venta: {} }))?.correlativo).toBe(2);
  });

  test('a reprint as original is recorded once and read back from the snapshot', async () => {
    await guardarSerieDeFacturacion('t1', '007');
    await anotarFacturaTermica({ clientUuid: 'v1', terminalId: 't1', venta: {} });
    const pin = { como: 'original' as const, autorizadoPor: 'sup1', autorizadoEl: '2025-03-07T10:00:00Z', cajeroId: null };
    expect(await anotarOriginalConPin('v1', pin)).toBe(true);
    expect(await anotarOriginalConPin('v1', { ...pin, autorizadoPor: 'sup2' })).toBe(false);
    const [row] = await select<{ sale_payload_json: string }>('SELECT sale_payload_json FROM pending_emissions');
    expect(originalConPinDeLaFoto(JSON.parse(row!.sale_payload_json))).toEqual(pin);
    expect(originalConPinDeLaFoto({ reimpresion: { como: 'original', autorizadoPor: ' ' } })).toBeNull();
  });

  test('a withdrawn authorisation leaves the rest of the snapshot and may be given again; a printed one stays', async () => {
    await guardarSerieDeFacturacion('t1', '007');
    await anotarFacturaTermica({ clientUuid: 'v1', terminalId: 't1', venta: { total: 5 } });
    await anotarFacturaTermica({ clientUuid: 'v2', terminalId: 't1', venta: {} });
    const pin = { como: 'original' as const, autorizadoPor: 'sup1', autorizadoEl: '2025-03-07T10:00:00Z', cajeroId: 'c1' };
    const snapshot = async (clientUuid: string) => {
      const [row] = await select<{ sale_payload_json: string }>('SELECT sale_payload_json FROM pending_emissions WHERE client_uuid = ?', [clientUuid]);
      return JSON.parse(row!.sale_payload_json) as Record<string, unknown>;
    };
    await anotarOriginalConPin('v1', pin);
    await retirarOriginalConPin('v1');
    const withdrawn = await snapshot('v1');
    expect(withdrawn).not.toHaveProperty('reimpresion');
    expect(withdrawn).toMatchObject({ total: 5, emitidaEl: expect.any(String) });
    expect(await anotarOriginalConPin('v1', { ...pin, autorizadoPor: 'sup2' })).toBe(true);
    expect(originalConPinDeLaFoto(await snapshot('v1'))?.autorizadoPor).toBe('sup2');

    // Once the paper is out the authorisation is part of what was printed.
    await anotarOriginalConPin('v2', pin);
    await markEmissionOrphan('v2', '007-00000002');
    await retirarOriginalConPin('v2');
    expect(originalConPinDeLaFoto(await snapshot('v2'))).toEqual(pin);
    await expect(retirarOriginalConPin('nadie')).resolves.toBeUndefined();
  });
});

describe('notaTermicaYaRegistrada', () => {
  const ret = (clientUuid: string, payload: Record<string, unknown>) => enqueuePendingTicket({
    clientUuid, cashSessionId: 's1', terminalId: 't1', branchId: 'b1', customerId: null, exchangeRateUsdBs: 40, payload, type: 'return',
  });
  const cached = (id: string, type: string, payload: Record<string, unknown>) => upsertLocalSaleTicket({
    id, ticketNumber: null, provisionalNumber: null, terminalId: 't1', branchId: 'b1', cashSessionId: 's1', customerId: null,
    status: 'finalized', type, totalUsd: 1, exchangeRateUsdBs: 40, createdAt: '2025-03-07 10:00:00', payload,
  });

  beforeEach(async () => {
    await enqueueNoteRegistration({ clientUuid: 'mark-emitted:n1', kind: 'mark_emitted', noteId: 'n1', documentNumber: '007-NC-00000001', payload: {} });
    await ret('ret-queued', { emittedNote: { documentNumber: '007-NC-00000002' } });
    await cached('srv-ret', 'return', { clientUuid: 'ret-cached', fiscalDocumentNumber: '007-NC-00000003' });
    await cached('srv-sale', 'sale', { clientUuid: 'sale-cached', fiscalDocumentNumber: '007-00000009' });
    await enqueuePendingTicket({ clientUuid: 'sale-queued', cashSessionId: 's1', terminalId: 't1', branchId: 'b1', customerId: null,
      exchangeRateUsdBs: 40, payload: { emittedNote: { documentNumber: '007-NC-00000008' } } });
  });

  test.each([
    { why: 'the note id was marked emitted', noteId: 'n1', clientUuid: 'x', documentNumber: null, found: true },
    { why: 'an unmarked note id still finds its queued return', noteId: 'n2', clientUuid: 'ret-queued', documentNumber: null, found: true },
    { why: 'a queued return carries the number', noteId: null, clientUuid: 'x', documentNumber: '007-NC-00000002', found: true },
    { why: 'a cached return under the server id', noteId: null, clientUuid: 'srv-ret', documentNumber: null, found: true },
    { why: 'a cached return under its client UUID', noteId: null, clientUuid: 'ret-cached', documentNumber: null, found: true },
    { why: 'a cached return carries the number', noteId: null, clientUuid: 'x', documentNumber: '007-NC-00000003', found: true },
    { why: 'nothing holds it', noteId: 'n9', clientUuid: 'x', documentNumber: '007-NC-00000004', found: false },
    { why: 'an empty number matches nothing', noteId: null, clientUuid: 'x', documentNumber: '', found: false },
    { why: 'sales are not notes (cached)', noteId: null, clientUuid: 'sale-cached', documentNumber: '007-00000009', found: false },
    { why: 'sales are not notes (queued)', noteId: null, clientUuid: 'sale-queued', documentNumber: '007-NC-00000008', found: false },
  ])('$why: $found', async ({ noteId, clientUuid, documentNumber, found }) => {
    expect(await notaTermicaYaRegistrada({ noteId, clientUuid, documentNumber })).toBe(found);
  });
});
