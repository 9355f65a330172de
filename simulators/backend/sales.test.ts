// The sale route as the till's posting reads it, over real HTTP on loopback: the ticket's
// figures, one record per "Idempotency-Key", the Spanish 422 for a shift it does not know,
// the tally by client UUID; and the branch's contingency context.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { startTestBackend, testSeed, TEST_BRANCH, TEST_TERMINAL, TEST_TERMINAL_KEY, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed({
    reference: { contingency: { [TEST_BRANCH]: { lotes: [{ series: 'A', siguiente: 'A-120', numberFrom: 100, controlFrom: 5000 }] } } },
  }));
});
afterEach(() => sim.close());

async function call(method: string, path: string, body?: unknown, key?: string) {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY };
  if (key) headers['Idempotency-Key'] = key;
  const response = await fetch(sim.apiUrl + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: response.status, body: (await response.json()) as Record<string, unknown> };
}

const sale = (clientUuid: string, cashSessionId = 'cs-1') => ({
  clientUuid, cashSessionId, exchangeRateUsdBs: 40, subtotalExemptBs: 40, subtotalTaxableBs: 100, vatAmountBs: 16,
  igtfBaseBs: 200, igtfRate: 0.03, changeUsdGiven: 2, enLinea: true,
});

test('a sale answers the ticket with the server figures, and a key sent again answers it again without a second record', async () => {
  const first = await call('POST', '/v1/sales/tickets', sale('v-1'), 'v-1');
  expect(first.status).toBe(201);
  // (40 + 100 + 16) / 40 = 3.90, IGTF 200 × 0.03 / 40 = 0.15, VAT 16 / 40 = 0.40.
  expect(first.body).toMatchObject({
    clientUuid: 'v-1', ticketNumber: 'V-CAJA-T1-00000001', totalUsd: 4.05, changeUsd: 2, igtfAmountUsd: 0.15, vatAmountUsd: 0.4,
    status: 'finalized', type: 'sale', createdAt: expect.any(String), id: expect.any(String),
  });
  const again = await call('POST', '/v1/sales/tickets', sale('v-1'), 'v-1');
  expect(again.body.id).toBe(first.body.id);
  await call('POST', '/v1/sales/tickets', sale('v-2'), 'v-2');
  expect(await sim.control('GET', '/sales')).toEqual({ count: 2, perClientUuid: { 'v-1': 1, 'v-2': 1 } });
});

test('a till with shifts on record is refused, in Spanish, a sale of a shift the server does not know', async () => {
  await sim.control('POST', '/records/cashSessions', { id: 'cs-real', terminalId: TEST_TERMINAL, status: 'open' });
  const refused = await call('POST', '/v1/sales/tickets', sale('v-1', 'cs-otro'), 'v-1');
  expect(refused).toEqual({ status: 422, body: { message: 'El turno de caja cs-otro no existe en el servidor: la venta no se registra.' } });
  expect((await call('POST', '/v1/sales/tickets', sale('v-2', 'cs-real'), 'v-2')).status).toBe(201);
  expect(await sim.control('GET', '/sales')).toEqual({ count: 1, perClientUuid: { 'v-2': 1 } });
});

test('the contingency context answers the branch batches and the machine', async () => {
  const answer = await call('GET', '/v1/caja/maquina-fiscal/contingencia');
  expect(answer).toEqual({
    status: 200,
    body: { estado: 'operativa', lotes: [{ series: 'A', siguiente: 'A-120', numberFrom: 100, controlFrom: 5000 }], maquina: { serial: null, registro: null } },
  });
});
