// Debts and debt payments over real HTTP on loopback: the balance at today's rate, a payment
// applied to the oldest debt first with the exchange difference of a debt of another day,
// the perception receipt of foreign money on an invoice, and one payment per key.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startTestBackend, testSeed, TEST_TERMINAL_KEY, type TestBackend } from './testing';

const day = (back: number) => new Date(Date.now() - 4 * 3600_000 - back * 86_400_000).toISOString().slice(0, 10);
const DEBTOR = {
  id: 'c-9', documentType: 'V', documentNumber: '20111222', fullName: 'Carlos Marcano', customerType: 'frecuente', isActive: true,
  debts: [
    { id: 'd-new', documentNumber: '00000342', issuedOn: day(0), amountUsd: 40, rate: 40 },
    { id: 'd-old', documentNumber: '00000311', issuedOn: day(3), amountUsd: 50, rate: 38, invoiced: true, controlNumber: '00-311' },
  ],
};

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed({ customers: [DEBTOR], rates: [{ rate: 40, effectiveDate: day(0), source: 'BCV' }] }));
});
afterEach(() => sim.close());

async function pay(body: Record<string, unknown>, key = String(body.clientUuid)) {
  const headers = { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY, 'Idempotency-Key': key };
  const response = await fetch(`${sim.apiUrl}/v1/accounts-receivable/pos-payment`, { method: 'POST', headers, body: JSON.stringify(body) });
  return { status: response.status, body: (await response.json()) as Record<string, any> };
}
const balance = async () => (await sim.asTill('GET', '/v1/accounts-receivable/balance?customerId=c-9')).body;

test('a payment goes to the oldest debt first; the old one leaves its exchange difference and, paid in foreign money, its perception receipt', async () => {
  expect(await balance()).toMatchObject({ balanceUsd: 90, balanceBs: 3600, exchangeRate: 40 });
  const answer = await pay({ clientUuid: 'a-1', customerId: 'c-9', amountUsd: 60, amountBs: 2400, exchangeRate: 40, enDivisa: true, igtfRate: 0.03, paymentMethod: 'ZELLE' });
  expect(answer.body).toMatchObject({ appliedUsd: 60, fxDiffBs: 100, remainingBalanceUsd: 30, remainingBalanceBs: 1200 });
  expect(answer.body.fxNoteIds).toHaveLength(1);
  expect(answer.body.comprobanteIgtf).toMatchObject({ baseBs: 2400, igtfBs: 72, facturas: [{ numero: '00000311', numeroDeControl: '00-311' }] });
  expect(await balance()).toMatchObject({ balanceUsd: 30 });
});

test('the same key pays once; more than the debt is refused', async () => {
  const body = { clientUuid: 'a-2', customerId: 'c-9', amountUsd: 10, amountBs: 400, exchangeRate: 40, paymentMethod: 'EFECTIVO_BS' };
  const first = await pay(body);
  expect((await pay(body)).body).toEqual(first.body);
  expect(first.body.fxDiffBs).toBe(20);
  expect(first.body.comprobanteIgtf).toBeUndefined();
  expect(await balance()).toMatchObject({ balanceUsd: 80 });
  expect((await pay({ ...body, clientUuid: 'a-3', amountUsd: 80.5 })).status).toBe(422);
});

test('the demo has customers with debts', () => {
  const owing = (demoData().customers ?? []).filter((c) => (c.debts ?? []).length > 0);
  expect(owing.map((c) => c.fullName)).toEqual(['Clínica Los Samanes, C.A.', 'Carlos Eduardo Marcano']);
});
