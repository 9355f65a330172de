// Quotes, their uses, parked sales and return drafts over the real schema.
import { describe, expect, test } from 'vitest';
import { select } from './db';
import { findReturnDraft, listSuspendedTickets, replaceSuspendedTickets, saveReturnDraft, type SuspendedTicketInput } from './parked-sales';
import { buscarUsoLocalDeCotizacion, findLocalQuoteById, markQuoteSynced, registrarUsoLocalDeCotizacion, upsertLocalQuote, type LocalQuoteInput } from './quotes';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const parked = (id: string, terminalId = 't1'): SuspendedTicketInput => ({
  id, terminalId, branchId: 'b1', docRef: 'V-1', refCompact: 'V1', customerDoc: null, customerName: null, cashierName: null, itemCount: 1, totalUsd: 1, payload: {},
});

describe('parked sales and drafts', () => {
  test('an empty list deletes every parked sale of the till and none of another', async () => {
    await replaceSuspendedTickets('t1', [parked('a'), parked('b')]);
    await replaceSuspendedTickets('t2', [parked('c', 't2')]);
    await replaceSuspendedTickets('t1', [parked('b')]);
    expect((await listSuspendedTickets('t1')).map((r) => r.id)).toEqual(['b']);
    await replaceSuspendedTickets('t1', []);
    expect(await listSuspendedTickets('t1')).toEqual([]);
    expect((await listSuspendedTickets('t2')).map((r) => r.id)).toEqual(['c']);
  });

  test('rows the caller could not read are kept, even under an empty list', async () => {
    await replaceSuspendedTickets('t1', [parked('a'), parked('ilegible')]);
    await replaceSuspendedTickets('t1', [], ['ilegible']);
    expect((await listSuspendedTickets('t1')).map((r) => r.id)).toEqual(['ilegible']);
  });

  test('a draft keeps only lines with a quantity; none saves nothing', async () => {
    await saveReturnDraft('s1', [{ quantity: 0 }]);
    expect(await findReturnDraft('s1')).toBeNull();
    await saveReturnDraft('s1', [{ quantity: 2, id: 'i1' }, { quantity: 0 }]);
    expect(await findReturnDraft('s1')).toEqual([{ quantity: 2, id: 'i1' }]);
  });
});

describe('quotes', () => {
  const quote = (extra: Partial<LocalQuoteInput> = {}): LocalQuoteInput => ({
    id: 'q1', quoteNumber: null, provisionalNumber: 'COT-L7-1', branchId: 'b1', customerId: null, recipientName: 'Ana', recipientDoc: null,
    issueDate: '2025-03-07', validUntil: null, totalUsd: 5, payload: {}, syncStatus: 'pending', ...extra,
  });

  test('an update keeps the provisional number; syncing under a server id replaces its copy', async () => {
    await upsertLocalQuote(quote());
    await upsertLocalQuote(quote({ provisionalNumber: 'COT-L7-99', totalUsd: 6 }));
    await upsertLocalQuote(quote({ id: 'srv', provisionalNumber: null, syncStatus: 'synced' }));
    await markQuoteSynced('q1', 'C-100', 'srv');
    expect(await findLocalQuoteById('srv')).toMatchObject({ provisional_number: 'COT-L7-1', quote_number: 'C-100', total_usd: 6, sync_status: 'synced' });
    expect(await select('SELECT id FROM local_quotes')).toHaveLength(1);
  });

  test('a use keeps its sale number when a later write has none', async () => {
    await registrarUsoLocalDeCotizacion({ saleClientUuid: 'u1', quoteId: 'q1', quoteNumber: 'C-1', saleNumber: '7000013' });
    await registrarUsoLocalDeCotizacion({ saleClientUuid: 'u1', quoteId: 'q1', quoteNumber: 'C-1', saleNumber: null });
    expect(await buscarUsoLocalDeCotizacion(['', null], ['C-1'])).toMatchObject({ sale_number: '7000013' });
    expect(await buscarUsoLocalDeCotizacion([], [])).toBeNull();
  });
});
