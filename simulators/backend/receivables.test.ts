// Debts and debt payments over real HTTP on loopback: the balance at today's rate, a payment
// applied to the oldest debt first with the exchange difference of a debt of another day,
// the perception receipt of foreign money on an invoice, the difference's note queued among
// the branch's notes to print, and one payment per key.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startTestBackend, testSeed, TEST_BRANCH, TEST_TERMINAL_KEY, type TestBackend } from './testing';

const day = (back: number) => new Date(Date.now() - 4 * 3600_000 - back * 86_400_000).toISOString().slice(0, 10);
const DEBTOR = {
  id: 'c-9', documentType: 'V', documentNumber: '20111222', fullName: 'Carlos Marcano', customerType: 'frecuente', isActive: true,
  debts: [
    { id: 'd-new', documentNumber: '00000342', issuedOn: day(0), amountUsd: 40, rate: 40 },
    { id: 'd-old', documentNumber: '00000311', issuedOn: day(3), amountUsd: 50, rate: 38, invoiced: true, controlNumber: '00-311', machineSerial: 'ZPA2000343' },
  ],
};
/** Owes an invoice of a day whose rate was above today's. */
const CHEAPER = {
  id: 'c-10', documentType: 'J', documentNumber: '301234567', fullName: 'Clínica Sur', customerType: 'empresa', isActive: true,
  debts: [{ id: 'd-high', documentNumber: '00000290', issuedOn: day(2), amountUsd: 10, rate: 42, invoiced: true }],
};

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed({ customers: [DEBTOR, CHEAPER], rates: [{ rate: 40, effectiveDate: day(0), source: 'BCV' }] }));
});
afterEach(() => sim.close());

async function pay(body: Record<string, unknown>, key = String(body.clientUuid)) {
  const headers = { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY, 'Idempotency-Key': key };
  const response = await fetch(`${sim.apiUrl}/v1/accounts-receivable/pos-payment`, { method: 'POST', headers, body: JSON.stringify(body) });
  return { status: response.status, body: (await response.json()) as Record<string, any> };
}
const balance = async () => (await sim.asTill('GET', '/v1/accounts-receivable/balance?customerId=c-9')).body;
const pendingNotes = async () => (await sim.asTill('GET', `/v1/fiscal-notes/pending?branchId=${TEST_BRANCH}`)).body as Record<string, any>[];

test('a payment goes to the oldest debt first; the old one leaves its exchange difference and, paid in foreign money, its perception receipt', async () => {
  expect(await balance()).toMatchObject({ balanceUsd: 90, balanceBs: 3600, exchangeRate: 40 });
  const answer = await pay({ clientUuid: 'a-1', customerId: 'c-9', amountUsd: 60, amountBs: 2400, exchangeRate: 40, enDivisa: true, igtfRate: 0.03, paymentMethod: 'ZELLE' });
  expect(answer.body).toMatchObject({ appliedUsd: 60, fxDiffBs: 100, remainingBalanceUsd: 30, remainingBalanceBs: 1200 });
  expect(answer.body.fxNoteIds).toHaveLength(1);
  expect(answer.body.comprobanteIgtf).toMatchObject({ baseBs: 2400, igtfBs: 72, facturas: [{ numero: '00000311', numeroDeControl: '00-311' }] });
  expect(await balance()).toMatchObject({ balanceUsd: 30 });
});

test("the exchange difference's note waits among the branch's notes to print, under the id the answer names", async () => {
  const answer = await pay({ clientUuid: 'a-4', customerId: 'c-9', branchId: TEST_BRANCH, amountUsd: 60, amountBs: 2400, exchangeRate: 40, paymentMethod: 'EFECTIVO_BS' });
  expect(await pendingNotes()).toEqual([{
    id: answer.body.fxNoteIds[0], type: 'debit', createdAt: expect.any(String),
    affectedInvoiceNumber: '00000311', affectedInvoiceDate: day(3), affectedMachineSerial: 'ZPA2000343',
    customerRif: 'V-20111222', customerName: 'Carlos Marcano', exchangeRate: 40,
    lines: [{ name: 'Diferencial cambiario', unitPriceUsd: 2.5, discount: 0, quantity: 1, vatRate: 0 }],
    fxPaidUsd: 0, bsPaidUsd: 2.5, igtfBs: 0, igtfBaseBs: 0, totalUsd: 2.5, paymentClientUuid: 'a-4',
    reason: `Ajuste por diferencial cambiario según tasa oficial BCV a la fecha de pago, correspondiente al saldo pendiente de la Factura N° 00000311 de fecha ${day(3).split('-').reverse().join('/')}.`,
  }]);
  const cheaper = await pay({ clientUuid: 'a-5', customerId: 'c-10', amountUsd: 10, amountBs: 400, exchangeRate: 40, paymentMethod: 'EFECTIVO_BS' });
  expect(cheaper.body).toMatchObject({ fxDiffBs: -20, fxNoteIds: [expect.any(String)] });
  expect((await pendingNotes()).find((n) => n.id === cheaper.body.fxNoteIds[0])).toMatchObject({ type: 'credit', totalUsd: 0.5, affectedInvoiceNumber: '00000290' });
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
