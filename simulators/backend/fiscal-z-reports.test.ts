// The server's Z reports and pre-Z over real HTTP on loopback: one Z per serial and
// number whatever the key, and a pre-Z of only that serial's documents since its last Z.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { startTestBackend, testSeed, tillRequest, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed());
});
afterEach(() => sim.close());

const call = (method: string, path: string, body?: unknown) => tillRequest(sim, method, path, body);

const sale = (n: number, over: Record<string, unknown> = {}) => call('POST', '/v1/sales/tickets', {
  clientUuid: `v-${n}`, fiscalDocumentNumber: String(n).padStart(8, '0'), fiscalMachineSerial: 'Z1A0000001',
  fiscalDocumentDate: '2026-12-17T14:00:00Z', subtotalExemptBs: 10, subtotalTaxableBs: 100, vatAmountBs: 16, totalBs: 126,
  taxableBaseByRateBs: { '0.16': 100 }, exchangeRateUsdBs: 40, cashSessionId: null,
  payments: [{ paymentMethod: 'EFECTIVO_BS', amountBs: 126, amountUsd: 3.15 }], ...over,
});

test('a Z is kept once per serial and number, under any key; a new number is a new record', async () => {
  const z = { machineSerial: 'Z1A0000001', zNumber: 7, closedAt: '2026-12-16T23:00:00Z', lastInvoiceNumber: '00000010' };
  const first = await call('POST', '/v1/fiscal-z-reports', z);
  const again = await call('POST', '/v1/fiscal-z-reports', { ...z, machineSerial: 'z1a0000001', zNumber: '7' });
  expect([first.status, again.status, again.body.id]).toEqual([201, 200, first.body.id]);
  expect((await call('POST', '/v1/fiscal-z-reports', { ...z, zNumber: 8 })).status).toBe(201);
  expect((await call('POST', '/v1/fiscal-z-reports', { ...z, zNumber: 'x' })).status).toBe(422);
  expect(((await sim.control('GET', '/records')) as { zReports: unknown[] }).zReports).toHaveLength(2);
});

test('the pre-Z holds the serial\'s documents after its last Z, by medium and by shift', async () => {
  await call('POST', '/v1/fiscal-z-reports', { machineSerial: 'Z1A0000001', zNumber: 7, closedAt: '2026-12-17T12:00:00Z', lastInvoiceNumber: '00000009' });
  await sale(9, { fiscalDocumentDate: '2026-12-17T11:00:00Z' }); // before the Z
  await sale(10);
  await sale(11, { payments: [{ paymentMethod: 'PAGO_MOVIL', amountBs: 126 }] });
  await sale(13);
  await sale(13, { clientUuid: 'v-13b' });
  await sale(12, { fiscalMachineSerial: 'OTRA0000001' });
  await call('POST', '/v1/sales/returns', { clientUuid: 'd-1', fiscalMachineSerial: 'Z1A0000001', clientCreatedAt: '2026-12-17T15:00:00Z',
    emittedNote: { machineSerial: 'Z1A0000001', exemptBs: 0, taxableBaseBs: 50, vatBs: 8, taxableBaseByRateBs: { '0.16': 50 } } });
  await call('POST', '/v1/sales/returns', { clientUuid: 'd-2', fiscalMachineSerial: 'Z1A0000001', clientCreatedAt: '2026-12-17T15:00:00Z' });

  const { status, body } = await call('GET', '/v1/fiscal-z-reports/pre-z?machineSerial=Z1A0000001&igtfMedium=20');
  expect(status).toBe(200);
  expect(body.lastZ).toEqual({ closedAt: '2026-12-17T12:00:00Z', lastInvoiceNumber: '00000009', zNumber: 7 });
  expect(body.period).toEqual({ invoiceCount: 4, firstInvoice: 10, lastInvoice: 13, invoiceGaps: 1, invoiceDuplicates: 1,
    creditNoteCount: 1, creditNotesPending: 1, debitNoteCount: 0, ticketsWithoutMachineBs: 0 });
  expect(body.system).toMatchObject({ salesGrossBs: 504, devolutionBs: 58, salesNetBs: 446, taxableBaseBs: 400, vatBs: 64,
    notesNet: { exemptBs: 0, taxableBaseBs: -50, vatBs: -8 }, basePorAlicuota: { ventas: { '0.16': 400 }, credito: { '0.16': 50 }, completo: true } });
  expect(body.byMedium).toEqual([{ medium: 1, methods: ['EFECTIVO_BS'], amountBs: 378 }, { medium: 4, methods: ['PAGO_MOVIL'], amountBs: 126 }]);
  expect(body.bySession).toEqual([{ sessionId: '', cashierName: null, status: 'closed', invoiceCount: 4, totalBs: 504 }]);
  expect((await call('GET', '/v1/fiscal-z-reports/pre-z')).status).toBe(422);
});
