// The office's queue of notes over real HTTP on loopback: queued per branch by control,
// listed for the till's branch, leaving the list once the till says it printed one; the
// debit note of the counter created once per idempotency key.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { TEST_BRANCH, TEST_TERMINAL_KEY, startTestBackend, testSeed, tillRequest, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed());
});
afterEach(() => sim.close());

const note = (extra: Record<string, unknown>) => ({
  type: 'credit', affectedInvoiceNumber: '00000123', affectedInvoiceDate: '2024-03-05', affectedMachineSerial: 'Z1A0000001',
  customerRif: 'V-12345678', customerName: 'José Pérez', exchangeRate: 36.5, reason: 'Devolución',
  lines: [{ name: 'Vitamina C', unitPriceUsd: 10, discount: 0, quantity: 1, vatRate: 0.16 }], fxPaidUsd: 0, bsPaidUsd: 11.6, totalUsd: 11.6,
  ...extra,
});

const post = (path: string, body: unknown, key: string) =>
  fetch(sim.apiUrl + path, {
    method: 'POST', body: JSON.stringify(body),
    headers: { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY, 'Idempotency-Key': key },
  });

test('pending notes are the branch\'s; one registered as printed leaves the list', async () => {
  const mine = (await sim.control('POST', '/fiscal-notes', note({ id: 'n-1', branchId: TEST_BRANCH }))) as Record<string, unknown>;
  await sim.control('POST', '/fiscal-notes', note({ id: 'n-2', branchId: 'otra-sucursal' }));
  expect(mine).toMatchObject({ id: 'n-1', status: 'pending' });

  const listed = await tillRequest(sim, 'GET', `/v1/fiscal-notes/pending?branchId=${TEST_BRANCH}`);
  expect(listed.body).toEqual([expect.objectContaining({ id: 'n-1', type: 'credit', affectedInvoiceDate: '2024-03-05' })]);

  expect((await tillRequest(sim, 'POST', '/v1/fiscal-notes/n-1/emit', { documentNumber: '00000009', terminalId: 't-1' })).status).toBe(200);
  expect((await tillRequest(sim, 'GET', `/v1/fiscal-notes/pending?branchId=${TEST_BRANCH}`)).body).toEqual([]);
  expect((await tillRequest(sim, 'POST', '/v1/fiscal-notes/n-1/emit', { documentNumber: '00000010' })).status).toBe(409);
});

test('the control refuses a note without its branch or kind', async () => {
  await expect(sim.control('POST', '/fiscal-notes', note({ branchId: undefined }))).rejects.toThrow();
  await expect(sim.control('POST', '/fiscal-notes', note({ branchId: TEST_BRANCH, type: 'otro' }))).rejects.toThrow();
});

test('a debit note posted twice under one key is created once', async () => {
  const body = { clientUuid: 'debit-pos:Z1A0000001:00000007', emitted: { documentNumber: '00000007' } };
  expect((await post('/v1/fiscal-notes/debit-pos', body, body.clientUuid)).status).toBe(201);
  const again = await post('/v1/fiscal-notes/debit-pos', body, body.clientUuid);
  expect(again.headers.get('Idempotent-Replayed')).toBe('true');
  const records = (await sim.control('GET', '/records')) as { debitNotes: unknown[] };
  expect(records.debitNotes).toHaveLength(1);
});
