// Invoicing a sale the server holds without a fiscal document, over a real pos.db, the
// back-end simulator on loopback and the fiscal printer as a small model behind the bridge:
// a sale invoiced elsewhere, a print left in flight, a registration queued, a printer not
// bound, and a failed emission set aside.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { beginEmissionAttempt, countPendingEmissions, enqueuePendingEmission } from '../local-db/emission-journal';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { minimalSale } from '../model/testing/ticket-payloads';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { syncPendingTickets } from '../sync/upload-pass';
import { forgetVerifiedSerialForTests } from './binding';
import {
  ALREADY_INVOICED_ELSEWHERE, EMISSION_SET_ASIDE, fetchPendingFiscalSales, invoiceLater, listQueuedSalesWithoutDocument, setFailedEmissionAside,
  type ServerSale,
} from './deferred-invoice';
import { MODEL_SERIAL, ModelPrinter } from './methods/testing/model-printer';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from './settings';

const fx = useClientFixture();
useLocalDb();

let printer: ModelPrinter;
let bridge: BridgeStandIn;
const UUID = 'c0ffee00-0000-4000-8000-000000000031';
const CTX = { branchId: TEST_BRANCH, terminalCode: 'CAJA-01' };

beforeEach(async () => {
  fx.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: MODEL_SERIAL } });
  resetFiscalSettingsForTests();
  forgetVerifiedSerialForTests();
  printer = new ModelPrinter();
  bridge = installBridgeStandIn((cmd) => printer.answer(cmd));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  resetFiscalSettingsForTests();
  vi.restoreAllMocks();
});

const prints = () => bridge.calls.filter((c) => c.cmd === 'hka_emit').length;
const records = async () => (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>;

/** A sale this till took and uploaded without a fiscal document: the server lists it pending. */
async function serverSale(): Promise<ServerSale> {
  await enqueuePendingTicket({
    clientUuid: UUID, cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null, exchangeRateUsdBs: 36.5,
    payload: { ...minimalSale(UUID), terminalId: TEST_TERMINAL, branchId: TEST_BRANCH },
  });
  await syncPendingTickets(TEST_BRANCH);
  const [sale] = await fetchPendingFiscalSales(TEST_BRANCH);
  if (!sale) throw new Error('the server holds no pending sale');
  return sale;
}

test('a pending sale is invoiced once and its number registered; the server stops listing it', async () => {
  const sale = await serverSale();
  expect(await invoiceLater(sale, CTX)).toEqual({ severity: 'success', quitar: true, message: 'Factura N° 101 emitida' });
  expect(prints()).toBe(1);
  expect((await records()).saleDocuments).toEqual([expect.objectContaining({ saleId: sale.id, documentType: 'hka_fiscal', documentNumber: '101' })]);
  expect(await fetchPendingFiscalSales(TEST_BRANCH)).toEqual([]);
});

test('a sale invoiced from the office meanwhile prints nothing', async () => {
  const sale = await serverSale();
  await fx.sim.control('POST', '/faults', { route: 'GET /v1/sales/tickets/pending-fiscal', status: 200, body: { data: [] }, times: 1 });
  expect(await invoiceLater(sale, CTX)).toMatchObject({ message: ALREADY_INVOICED_ELSEWHERE, quitar: true, refrescar: true });
  expect(prints()).toBe(0);
});

test('an attempt left in flight whose counter went one up is registered without printing', async () => {
  const sale = await serverSale();
  await beginEmissionAttempt({
    clientUuid: UUID, ticketClientUuid: UUID, methodKey: 'hka_fiscal', port: 'COM3', counterBefore: 100, counterKind: 'invoice', machineSerial: MODEL_SERIAL, salePayload: null,
  });
  printer.lastInvoice = 101;
  expect(await invoiceLater(sale, CTX)).toEqual({ severity: 'success', quitar: true, message: 'La factura N° 101 ya había salido: se registró sin imprimir otra.' });
  expect(prints()).toBe(0);
  expect((await records()).saleDocuments).toEqual([expect.objectContaining({ documentNumber: '101' })]);
});

test('a printed invoice the server does not take is queued under the sale', async () => {
  const sale = await serverSale();
  await fx.sim.arm({ route: 'POST /v1/sales/tickets/:id/documents', status: 500 });
  expect(await invoiceLater(sale, CTX)).toEqual({
    severity: 'warning', quitar: true,
    message: 'Factura N° 101 impresa. El servidor no contestó: el registro quedó en la cola y sube solo. No la vuelva a facturar.',
  });
  expect(await select('SELECT client_uuid, kind, note_id, document_number FROM pending_note_registrations')).toEqual([
    { client_uuid: `factura-diferida:${sale.id}`, kind: 'sale_document', note_id: sale.id, document_number: '101' },
  ]);
  // Asked again, the till knows it printed it and prints nothing.
  expect(await invoiceLater(sale, CTX)).toMatchObject({ message: expect.stringMatching(/^Esta venta ya tiene la factura N° 101, impresa en esta caja/) });
  expect(prints()).toBe(1);
});

test('a printer that is not the bound one prints nothing and leaves no attempt', async () => {
  const sale = await serverSale();
  printer.serial = 'Z9Z9999999';
  const outcome = await invoiceLater(sale, CTX);
  expect(outcome.message).toMatch(/^No se pudo facturar: Impresora fiscal no vinculada: La impresora conectada \(serial Z9Z9999999\)/);
  expect(prints()).toBe(0);
  expect(await select("SELECT status FROM pending_emissions WHERE status IN ('in_flight','orphan','pending')")).toEqual([]);
});

test('a failed local emission set aside no longer blocks the Z close', async () => {
  await enqueuePendingEmission({ clientUuid: 'e-1', ticketClientUuid: 'e-1', methodKey: 'hka_fiscal', port: 'COM3', commands: [], error: 'sin papel' });
  expect(await countPendingEmissions()).toBe(1);
  expect(await setFailedEmissionAside('e-1')).toBe(EMISSION_SET_ASIDE);
  expect(await countPendingEmissions()).toBe(0);
});

test('the queue lists its sales without a fiscal document, not those with one', async () => {
  const sale = (uuid: string, over: Record<string, unknown> = {}) => enqueuePendingTicket({
    clientUuid: uuid, cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null, exchangeRateUsdBs: 36.5,
    payload: { ...minimalSale(uuid), ...over },
  });
  await sale('q-1');
  await sale('q-2', { emittedDocuments: [{ documentNumber: '00000042', status: 'emitted' }] });
  expect(await listQueuedSalesWithoutDocument()).toEqual([
    expect.objectContaining({ clientUuid: 'q-1', provisionalNumber: '1000045', cliente: null, metodos: ['EFECTIVO_BS'], totalUsd: 3.1781 }),
  ]);
});
