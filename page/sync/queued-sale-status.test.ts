// The status of a queued sale over the real schema: the queue row, the ticket cache and
// the paired terminal, as the sale posting and the upload pass leave them.
import { describe, expect, test } from 'vitest';
import { CLAVE_CAJA_EMPAREJADA, enqueuePendingTicket, markFailed, markSynced } from '../local-db/sale-queue';
import { setLocalSetting } from '../local-db/settings';
import { markLocalSaleTicketSynced, upsertLocalSaleTicket, type LocalSaleTicketInput } from '../local-db/ticket-cache';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';
import { leerVentaDeLaCola } from './queued-sale-status';

useLocalDb();

const UUID = 'c0ffee00-0000-4000-8000-000000000001';

const queue = (over: Record<string, unknown> = {}) =>
  enqueuePendingTicket({
    clientUuid: UUID, cashSessionId: 's1', terminalId: 't-aqui', branchId: 'b1', customerId: null,
    exchangeRateUsdBs: 40, payload: bareSale(UUID, { provisionalNumber: '1000045', ...over }),
  });

const cache = (id: string, over: Partial<LocalSaleTicketInput> & { payload?: object } = {}) =>
  upsertLocalSaleTicket({
    id, ticketNumber: null, provisionalNumber: '1000045', terminalId: 't-aqui', branchId: 'b1', cashSessionId: 's1',
    customerId: null, status: 'finalized', type: 'sale', totalUsd: 10, exchangeRateUsdBs: 40,
    createdAt: '2026-12-17 14:00:00', syncStatus: 'pending', ...over, payload: { clientUuid: id, ...over.payload },
  });

const emitted = (documentNumber: string, status?: string) => ({
  methodKey: 'fiscal', documentType: 'invoice', documentNumber, emittedAt: '2026-12-17T14:00:00Z', ...(status ? { status } : {}),
});

describe('leerVentaDeLaCola', () => {
  test('a sale never queued here answers nothing', async () => {
    expect(await leerVentaDeLaCola(UUID, '1000045')).toEqual({
      enCola: null, documentoFiscal: null, subidaIncierta: false, ticketNumber: null, idEnElServidor: null,
    });
  });

  test('a queued sale gives its state and the first emitted document of its payload', async () => {
    await queue({ emittedDocuments: [emitted('00000007', 'failed'), emitted('00000008', 'emitted'), emitted('00000009')] });
    await markFailed(UUID, 'rechazada');
    expect(await leerVentaDeLaCola(UUID)).toMatchObject({ enCola: 'failed', documentoFiscal: '00000008', idEnElServidor: null });
  });

  test.each([
    { what: 'no status counts as emitted', docs: [{ ...emitted('00000011'), status: undefined }], fiscal: '00000011' },
    { what: 'only failed ones give none', docs: [emitted('00000012', 'failed')], fiscal: null },
    { what: 'a damaged list gives none', docs: 'no es una lista', fiscal: null },
  ])('emitted documents: $what', async ({ docs, fiscal }) => {
    await enqueuePendingTicket({
      clientUuid: UUID, cashSessionId: 's1', terminalId: 't-aqui', branchId: 'b1', customerId: null, exchangeRateUsdBs: 40,
      payload: { ...bareSale(UUID), emittedDocuments: docs },
    });
    expect((await leerVentaDeLaCola(UUID)).documentoFiscal).toBe(fiscal);
  });

  test('a sale queued with an emitted document and then uploaded gives the server id and number', async () => {
    await queue({ emittedDocuments: [emitted('00000042', 'emitted')] });
    await cache(UUID, { payload: { fiscalDocumentNumber: '00000042', subidaIncierta: true } });
    await markSynced(UUID);
    await markLocalSaleTicketSynced(UUID, 'srv-77', 4521);
    expect(await leerVentaDeLaCola(UUID, '1000045')).toEqual({
      enCola: null, documentoFiscal: '00000042', subidaIncierta: true, ticketNumber: 4521, idEnElServidor: 'srv-77',
    });
  });

  test('the copy under the client UUID wins over one found by provisional number', async () => {
    await setLocalSetting(CLAVE_CAJA_EMPAREJADA, 't-aqui');
    await cache('srv-otra', { ticketNumber: 9, createdAt: '2026-12-17 15:00:00', syncStatus: 'synced' });
    await cache(UUID, { payload: { fiscalDocumentNumber: 31 } });
    expect(await leerVentaDeLaCola(UUID, '1000045')).toMatchObject({ documentoFiscal: '31', idEnElServidor: null });
  });

  // Tills whose codes share digits share a provisional series: another till's ticket
  // pulled into the cache must never be taken for this one.
  test.each([
    { what: 'another till’s ticket is not taken', paired: 't-aqui', queued: false, copyAt: 't-otra', found: null },
    { what: 'this till’s ticket is', paired: 't-aqui', queued: false, copyAt: 't-aqui', found: 'srv-1' },
    { what: 'without the paired mark, the queued row names the till', paired: null, queued: true, copyAt: 't-aqui', found: 'srv-1' },
    { what: 'without the paired mark, another till’s is still not taken', paired: null, queued: true, copyAt: 't-otra', found: null },
    { what: 'knowing no till, the number matches nothing', paired: null, queued: false, copyAt: 't-aqui', found: null },
  ])('provisional number: $what', async ({ paired, queued, copyAt, found }) => {
    if (paired) await setLocalSetting(CLAVE_CAJA_EMPAREJADA, paired);
    if (queued) await queue();
    await cache('srv-1', { ticketNumber: 12, terminalId: copyAt, syncStatus: 'synced' });
    const status = await leerVentaDeLaCola(UUID, '1000045');
    expect(status.idEnElServidor).toBe(found);
    expect(status.ticketNumber).toBe(found ? 12 : null);
  });
});
