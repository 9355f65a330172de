// The pre-Z check over a real pos.db (the real migrations) and the back-end simulator on
// loopback: the till's own documents of the machine since its last Z against the
// printer's X report, the rounding bound, and the fall back to local data.
import { afterEach, describe, expect, test } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { enqueueNoteRegistration, findLastLocalFiscalZ, recordarUltimoZDelServidor } from '../local-db/fiscal-journal';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { preZFromDocuments, type PreZDocument } from './pre-z';
import { fetchPreZ, localPreZ } from './pre-z-source';
import { OFFLINE_PRE_Z_TEXT, reconciliationChip, reconciliationNotes } from './reconciliation-notes';
import { reconciliationRows, roundingBound } from './reconciliation';
import { toFiscalReport } from './reports';
import { resetFiscalSettingsForTests, setIgtfFiscalMedium } from './settings';

const fx = useClientFixture();
useLocalDb();
// The settings file is opened once per page life: each test starts from its own store.
afterEach(() => resetFiscalSettingsForTests());

const SERIAL = 'Z1A0000001';
let seq = 0;

function sale(numero: number | null, over: Record<string, unknown> = {}, rowCreatedAt = '2026-12-17 14:00:00') {
  const id = `v-${++seq}`;
  return upsertLocalSaleTicket({
    id, ticketNumber: null, provisionalNumber: null, terminalId: 't-1', branchId: 'b-1', cashSessionId: 's-1',
    customerId: null, status: 'finalized', type: 'sale', totalUsd: 1, exchangeRateUsdBs: 40, createdAt: rowCreatedAt,
    payload: {
      clientUuid: id, fiscalDocumentNumber: numero === null ? null : String(numero).padStart(8, '0'), fiscalMachineSerial: SERIAL,
      fiscalDocumentDate: '2026-12-17T14:00:00Z', exchangeRateUsdBs: 40, ...over,
    },
  });
}

/** A taxable 16 % invoice whose VAT the till rounded on its own: 10.03 gives 1.60. */
const invoice16 = (numero: number, over: Record<string, unknown> = {}) =>
  sale(numero, { subtotalExemptBs: 0, subtotalTaxableBs: 10.03, vatAmountBs: 1.6, totalBs: 11.63, taxableBaseByRateBs: { '0.16': 10.03 }, ...over });

function saleReturn(note: Record<string, unknown> | null) {
  const id = `d-${++seq}`;
  return upsertLocalSaleTicket({
    id, ticketNumber: null, provisionalNumber: null, terminalId: 't-1', branchId: 'b-1', cashSessionId: 's-1',
    customerId: null, status: 'finalized', type: 'return', totalUsd: 1, exchangeRateUsdBs: 40, createdAt: '2026-12-17 15:00:00',
    payload: { clientUuid: id, type: 'return', clientCreatedAt: '2026-12-17T15:00:00Z', exchangeRateUsdBs: 40, totalBs: 11.63,
      ...(note ? { emittedNote: note } : {}) },
  });
}

/** The printer's X report after: an exempt sale of 5.00, three invoices of 10.03 at 16 %, one debit note, one credit note. */
const xReport = (over: Record<string, unknown> = {}) => toFiscalReport({
  machine_serial: SERIAL, last_invoice_number: '00000012',
  free_sales: 5, general_rate1_sale: 30.09, general_rate1_tax: 4.81, // 30.09 × 16 % = 4.8144, rounded once
  general_rate1_debit: 2, general_rate1_tax_debit: 0.32,
  general_rate_devolution: 10.03, general_rate_tax_devolution: 1.6,
  ...over,
});

async function sixteenPercentPeriod() {
  await recordarUltimoZDelServidor(SERIAL, { zNumber: 6, closedAt: '2026-12-16T23:00:00Z', lastInvoiceNumber: '00000008' });
  await invoice16(8, { fiscalDocumentDate: '2026-12-16T20:00:00Z' }); // before the last Z: not in this period
  await sale(9, { subtotalExemptBs: 5, subtotalTaxableBs: 0, vatAmountBs: 0, totalBs: 5, taxableBaseByRateBs: {} });
  for (const n of [10, 11, 12]) await invoice16(n);
  await sale(50, { fiscalMachineSerial: 'OTRA0000001', subtotalTaxableBs: 99, vatAmountBs: 15.84, totalBs: 114.84 }); // another machine
  await saleReturn({ documentNumber: '00000002', exemptBs: 0, taxableBaseBs: 10.03, vatBs: 1.6, taxableBaseByRateBs: { '0.16': 10.03 } });
  await enqueueNoteRegistration({
    clientUuid: 'nd-1', kind: 'debit_pos', noteId: null, documentNumber: '00000003',
    payload: { terminalId: 't-1', emittedAt: '2026-12-17T16:00:00Z', exchangeRateUsdBs: 40, documentNumber: '00000003',
      exemptBs: 0, taxableBaseBs: 2, vatBs: 0.32, taxableBaseByRateBs: { '0.16': 2 } },
  });
}

describe('local pre-Z against the X report', () => {
  test('a 16 % period with complete bases reproduces every row exactly', async () => {
    await sixteenPercentPeriod();
    const data = await localPreZ(SERIAL);
    expect(data.offline).toBe(true);
    expect(data.lastZ).toEqual({ closedAt: '2026-12-16T23:00:00Z', lastInvoiceNumber: '00000008', zNumber: 6 });
    expect(data.period).toMatchObject({ invoiceCount: 4, firstInvoice: 9, lastInvoice: 12, creditNoteCount: 1, debitNoteCount: 1 });
    expect(data.system).toMatchObject({ vatBs: 4.8, taxableBaseBs: 30.09, exemptBs: 5, devolutionBs: 11.63, debitBs: 2.32,
      basePorAlicuota: { ventas: { '0.16': 30.09 }, debito: { '0.16': 2 }, credito: { '0.16': 10.03 }, completo: true } });
    const rows = reconciliationRows(data, xReport());
    expect(rows.map((r) => [r.concept, r.systemBs, r.machineBs, r.diffBs, r.ok, r.rounding])).toEqual([
      ['Ventas netas', 30.59, 30.59, 0, true, false],
      ['Base imponible', 22.06, 22.06, 0, true, false],
      ['Base imponible + IVA', 25.59, 25.59, 0, true, false],
      ['IVA', 3.53, 3.53, 0, true, false],
      ['Exento', 5, 5, 0, true, false],
      ['Devoluciones (NC)', 11.63, 11.63, 0, true, false],
      ['IGTF', 0, 0, 0, true, false],
    ]);
    expect(reconciliationChip(rows)).toBe('Cuadra');
  });

  test('0.01 of VAT more in the printer fails the rows that are exact, though within the bound', async () => {
    await sixteenPercentPeriod();
    const data = await localPreZ(SERIAL);
    const rows = reconciliationRows(data, xReport({ general_rate1_tax: 4.82 }));
    expect(rows.filter((r) => !r.ok).map((r) => [r.concept, r.diffBs])).toEqual([
      ['Ventas netas', -0.01], ['Base imponible + IVA', -0.01], ['IVA', -0.01],
    ]);
    expect(rows[0]?.roundingBoundBs).toBe(0.03);
    expect(reconciliationChip(rows)).toBe('3 diferencias');
    expect(reconciliationNotes(data, xReport({ general_rate1_tax: 4.82 }), rows)[0]?.text).toBe(
      'Ventas netas, Base imponible + IVA, IVA no cuadran: la diferencia pasa lo que puede aportar el redondeo (Bs 0,03 con 6 documentos). '
      + 'Revise antes de cerrar: el Z es irreversible.');
  });

  test('the period is read by document time: an old sale invoiced after the Z and a time that does not read both count', async () => {
    await recordarUltimoZDelServidor(SERIAL, { zNumber: 6, closedAt: '2026-12-16T23:00:00Z', lastInvoiceNumber: '9' });
    const old = { clientCreatedAt: '2026-12-15T10:00:00Z', subtotalTaxableBs: 10, vatAmountBs: 1.6, totalBs: 11.6 };
    await sale(9, { ...old, fiscalDocumentDate: '2026-12-15T10:00:00Z' }, '2026-12-15 10:00:00'); // before the Z: left out
    await sale(10, { ...old, fiscalDocumentDate: '2026-12-17T09:00:00Z' }, '2026-12-15 10:00:00'); // a sale of Tuesday invoiced on Thursday
    await sale(11, { ...old, fiscalDocumentDate: 'pronto' }, '2026-12-15 10:00:00');
    await sale(12, { ...old, fiscalDocumentDate: '', clientCreatedAt: '2026-12-17T09:30:00Z' }, '2026-12-15 10:00:00');
    const data = await localPreZ(SERIAL);
    expect(data.period).toMatchObject({ invoiceCount: 3, firstInvoice: 10, lastInvoice: 12 });
  });

  test('invoices 10, 11, 13 and 13 give one gap and one duplicate', async () => {
    for (const n of [10, 11, 13, 13]) await sale(n, { subtotalTaxableBs: 10, vatAmountBs: 1.6, totalBs: 11.6 });
    await sale(null, { subtotalTaxableBs: 10, vatAmountBs: 1.6, totalBs: 11.6 }); // never numbered by the machine
    const data = await localPreZ(SERIAL);
    expect(data.period).toMatchObject({ invoiceCount: 4, firstInvoice: 10, lastInvoice: 13, invoiceGaps: 1, invoiceDuplicates: 1 });
    const texts = reconciliationNotes(data, xReport(), reconciliationRows(data, xReport())).map((n) => n.text);
    expect(texts).toEqual(expect.arrayContaining(['Hay 1 hueco en el correlativo de facturas.', 'Hay 1 número de factura repetido.',
      'La última factura del sistema (13) no coincide con la de la máquina (12).']));
  });

  test('a return without its printed credit note is pending, not a devolution', async () => {
    await sale(10, { subtotalTaxableBs: 10, vatAmountBs: 1.6, totalBs: 11.6 });
    await saleReturn(null);
    await saleReturn({ documentNumber: '00000004', exemptBs: 0, taxableBaseBs: 5, vatBs: 0.8, taxableBaseByRateBs: { '0.16': 5 } });
    const data = await localPreZ(SERIAL);
    expect(data.period).toMatchObject({ creditNoteCount: 1, creditNotesPending: 1 });
    expect(data.system.devolutionBs).toBe(11.63); // the printed note's total, once
    expect(data.system.notesBase).toEqual({ creditExemptBs: 0, creditTaxableBaseBs: 5, debitExemptBs: 0, debitTaxableBaseBs: 0 });
    const texts = reconciliationNotes(data, xReport(), reconciliationRows(data, xReport())).map((n) => n.text);
    expect(texts).toContain('1 devolución con la nota de crédito pendiente de imprimir: no cuentan, porque la máquina no la tiene. '
      + 'Se imprimen desde «Notas fiscales pendientes».');
  });
});

describe('the back end first', () => {
  test('the server\'s pre-Z is used and its last Z remembered here', async () => {
    await apiClient.post(API_ENDPOINTS.fiscalZReports.root, { machineSerial: SERIAL, zNumber: 6, closedAt: '2026-12-16T23:00:00Z', lastInvoiceNumber: '8' });
    await invoice16(10); // the till's own: the server never received it
    const data = await fetchPreZ(SERIAL);
    expect(data).toMatchObject({ offline: false, machineSerial: SERIAL, period: { invoiceCount: 0 } });
    expect(await findLastLocalFiscalZ(SERIAL)).toMatchObject({ zNumber: 6, closedAt: '2026-12-16T23:00:00Z', lastInvoiceNumber: '8' });
  });

  test('the machine and the IGTF medium of the settings travel in the question', async () => {
    await setIgtfFiscalMedium(5);
    await fetchPreZ(SERIAL);
    const asked = (await fx.sim.requests()).filter((r) => r.path === '/v1/fiscal-z-reports/pre-z');
    expect(asked.map((r) => Object.fromEntries(new URLSearchParams(r.query)))).toEqual([{ machineSerial: SERIAL, igtfMedium: '5' }]);
  });

  test.each([
    { name: 'a 500', fault: { status: 500 } },
    { name: 'no answer', fault: { drop: true } },
  ])('$name falls back to the local pre-Z, told as such', async ({ fault }) => {
    await invoice16(10);
    await fx.sim.arm({ route: 'GET /v1/fiscal-z-reports/pre-z', ...fault });
    const data = await fetchPreZ(SERIAL);
    expect(data).toMatchObject({ offline: true, period: { invoiceCount: 1 } });
    expect(reconciliationNotes(data, xReport(), reconciliationRows(data, xReport())).map((n) => n.text)).toContain(OFFLINE_PRE_Z_TEXT);
    expect(OFFLINE_PRE_Z_TEXT.startsWith('Sin conexión: el cuadre se armó con lo que guarda este equipo')).toBe(true);
  });

  test('a refusal (4xx) is thrown, never covered by local data', async () => {
    await fx.sim.arm({ route: 'GET /v1/fiscal-z-reports/pre-z', status: 403, body: { message: 'Sin permiso.' } });
    await expect(fetchPreZ(SERIAL)).rejects.toMatchObject({ response: { status: 403 } });
  });
});

test.each([
  { n: 0, bound: 0 }, { n: 1, bound: 0.01 }, { n: 10, bound: 0.05 }, { n: 14, bound: 0.07 }, { n: 15, bound: 0.08 },
  { n: -3, bound: 0 }, { n: 2.9, bound: 0.01 },
])('the rounding bound of $n documents is $bound', ({ n, bound }) => expect(roundingBound(n)).toBe(bound));

describe('without complete bases', () => {
  const doc = (over: Partial<PreZDocument>): PreZDocument => ({
    createdAt: '2026-12-17T14:00:00Z', exchangeRateUsdBs: 40, fiscalDocumentNumber: 1, igtfAmountUsd: 0, igtfBaseBs: null, igtfRate: null,
    subtotalExemptBs: 0, subtotalTaxableBs: 100, taxableBaseByRateBs: null, totalBs: 116, type: 'sale', vatAmountBs: 16, ...over,
  });

  test('a VAT that is neither 8 % nor 16 % of the base within the bound gives no exact VAT: the IVA row uses the bound', () => {
    const data = preZFromDocuments([doc({ vatAmountBs: 12, totalBs: 112 })], null, SERIAL);
    const rows = reconciliationRows(data, toFiscalReport({ general_rate1_sale: 100, general_rate1_tax: 12.01 }));
    expect(rows.find((r) => r.concept === 'IVA')).toMatchObject({ systemBs: 12, diffBs: -0.01, ok: true, rounding: true });
  });

  test('two IGTF rates among the sales make the IGTF row use the bound', () => {
    const data = preZFromDocuments([
      doc({ fiscalDocumentNumber: 1, igtfBaseBs: 100, igtfRate: 0.03, totalBs: 119 }),
      doc({ fiscalDocumentNumber: 2, igtfBaseBs: 100, igtfRate: 0.02, totalBs: 118 }),
    ], null, SERIAL);
    expect(data.system).toMatchObject({ igtfExacto: false, igtfBs: 5 });
    const igtf = reconciliationRows(data, toFiscalReport({ igtf_value: 5.01 })).find((r) => r.concept === 'IGTF');
    expect(igtf).toMatchObject({ ok: true, rounding: true, roundingBoundBs: 0.01 });
  });
});
