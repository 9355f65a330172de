// @vitest-environment jsdom
// A printed return voucher whose return was lost from the screen, registered from what its
// snapshot says: real pos.db, the back-end simulator on loopback, the receipt printer behind
// a bridge stand-in.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { recoverEmission, type RecoveryItem } from '../fiscal/methods/emission-recovery';
import { returnVoucherToRegister } from '../fiscal/methods/emission-recovery-sections';
import { EVENT_DEVOLUCION_DESDE_LA_NOTA } from '../fiscal/methods/events';
import { printThermalNote, type ThermalNoteRequest } from '../fiscal/thermal-note';
import { emissionOfSale, type EmissionRow } from '../local-db/emission-journal';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { guardarSerieDeFacturacion, sembrarFacturasTermicas } from '../local-db/thermal-numbers';
import { installBridgeStandIn } from '../platform/testing/bridge-stand-in';
import { resetThermalSettingsForTests, THERMAL_SETTINGS_FILE } from '../receipts/settings';
import { resetConnectivityForTests } from '../sync/connectivity';
import { registerReturnFromNote } from './return-from-note';

const fx = useClientFixture();
useLocalDb();

const TILL = { terminalId: TEST_TERMINAL, branchId: 'b-1', cashSessionId: 'cs-1', cashierUserId: 'u-1' };
const AUTH = { autorizadoPor: 'u-sup', autorizadoEl: '2026-12-17T16:00:00.000Z', cajeroId: 'u-1' };
const SALE = 'A1-00000012';

beforeEach(async () => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  fx.stores.saved.set(THERMAL_SETTINGS_FILE, { enabled: true, mode: 'network', target: '127.0.0.1:9100' });
  resetThermalSettingsForTests();
  installBridgeStandIn(() => 'ok');
  await guardarSerieDeFacturacion(TEST_TERMINAL, 'A1');
  await sembrarFacturasTermicas(TEST_TERMINAL, 'nota_credito', 6);
  // The sale as this till keeps it: uploaded, its receipt A1-00000012.
  await upsertLocalSaleTicket({
    id: 'tk-1', ticketNumber: 7, provisionalNumber: null, terminalId: TEST_TERMINAL, branchId: 'b-1', cashSessionId: 'cs-1', customerId: null,
    status: 'finalized', type: 'sale', totalUsd: 10, exchangeRateUsdBs: 40, createdAt: '2026-12-17T12:00:00.000Z',
    payload: {
      id: 'tk-1', fiscalDocumentNumber: SALE, exchangeRateUsdBs: 40,
      items: [{ id: 'it-1', productId: 'p-1', productName: 'Acetaminofén 500 mg', unitPriceUsd: 5, vatRate: 0.16, discountPercent: 0, quantity: 2, lotId: 'lot-1' }],
      payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 10 }],
    },
  });
});

const voucher = (over: Partial<ThermalNoteRequest> = {}): ThermalNoteRequest => ({
  clientUuid: 'dev-1', deQue: SALE, tipo: 'credit', exchangeRateUsdBs: 40, facturaAfectada: SALE, fechaAfectada: '17/12/2026',
  lines: [{ name: 'Acetaminofén 500 mg', unitPrice: 5, quantity: 1, vatRate: 0.16, discount: 0 }],
  origen: 'devolucion', terminalId: TEST_TERMINAL, ticketId: 'tk-1', restock: false, ...over,
});

async function printedItem(over: Partial<ThermalNoteRequest> = {}): Promise<RecoveryItem> {
  const printed = await printThermalNote(voucher(over));
  expect(printed.success).toBe(true);
  return recoverEmission((await emissionOfSale('dev-1')) as EmissionRow);
}

const posts = async () => (await fx.sim.requests()).filter((r) => r.path === '/v1/sales/returns' && r.method === 'POST');

describe('registerReturnFromNote', () => {
  test('a voucher carrying its return draft is registered with its number, once', async () => {
    const events: unknown[] = [];
    window.addEventListener(EVENT_DEVOLUCION_DESDE_LA_NOTA, (e) => events.push((e as CustomEvent).detail));
    const item = await printedItem({
      motivoDeLaDevolucion: 'Producto vencido',
      devolucion: { referenceTicketId: 'tk-1', items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }], refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 5 }], totalUsd: 5, storeCreditCustomerId: null },
    });
    expect(item.verdict).toBe('printed');
    expect(returnVoucherToRegister(item)).toBe(true);

    expect(await registerReturnFromNote(item, {}, TILL, AUTH)).toEqual({
      ok: true, message: 'La devolución del comprobante no fiscal de devolución N° A1-NC-00000007 quedó registrada con lo que dice el comprobante, sin imprimir otro.',
    });
    const [post] = await posts();
    expect(post?.idempotencyKey).toBe('dev-1');
    expect(post?.body).toMatchObject({
      referenceTicketId: 'tk-1', reason: 'Producto vencido', restock: false,
      refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 5, amountBs: 200 }],
      emittedNote: { documentNumber: 'A1-NC-00000007', rawResponse: { devolucionDesdeLaNota: { autorizadoPor: 'u-sup', pedido: [] } } },
    });
    expect((await emissionOfSale('dev-1'))?.status).toBe('done');
    expect(events).toEqual([{ documentNumber: 'A1-NC-00000007', facturaAfectada: SALE, ticketId: 'tk-1' }]);

    expect(await registerReturnFromNote(item, {}, TILL, AUTH)).toEqual({
      ok: true, message: 'La devolución del comprobante no fiscal de devolución N° A1-NC-00000007 ya estaba registrada en la caja: no se registra otra.',
    });
    expect(await posts()).toHaveLength(1);
  });

  test('a voucher without draft nor reason asks for both, then matches its lines to the sale', async () => {
    const item = await printedItem();
    const asked = await registerReturnFromNote(item, {}, TILL, AUTH);
    expect(asked).toMatchObject({
      kind: 'missing', needsMethod: true, needsReason: true, totalUsd: 5, methods: ['EFECTIVO_BS', 'PAGO_MOVIL'],
      message: 'El comprobante no fiscal de devolución N° A1-NC-00000007 no dice cómo se le reintegró al cliente ni el motivo: indíquelos para registrar la devolución.',
    });
    expect(await posts()).toHaveLength(0);

    const done = await registerReturnFromNote(item, { medio: 'PAGO_MOVIL', motivo: 'No era el producto' }, TILL, AUTH);
    expect(done).toMatchObject({ ok: true });
    expect((await posts())[0]?.body).toMatchObject({
      referenceTicketId: 'tk-1', items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }],
      refunds: [{ paymentMethod: 'PAGO_MOVIL', amountUsd: 5 }], emittedNote: { rawResponse: { devolucionDesdeLaNota: { pedido: ['medio', 'motivo'] } } },
    });
  });

  test.each([
    { why: 'no snapshot', item: { salePayload: null }, message: 'No quedó la foto del comprobante no fiscal de devolución N° A1-NC-00000007 para registrar su devolución.' },
    { why: 'a queue note', item: { salePayload: { lines: [{ name: 'X', unitPrice: 1, quantity: 1, vatRate: 0 }], nota: { tipo: 'credit' }, origen: 'cola' } }, message: 'El comprobante no fiscal de devolución N° A1-NC-00000007 no es de una devolución de esta caja: se registra con «Registrar».' },
    { why: 'another till', item: { salePayload: { lines: [{ name: 'X', unitPrice: 1, quantity: 1, vatRate: 0 }], nota: { tipo: 'credit' }, origen: 'devolucion', terminalId: 't-2' } }, message: 'El comprobante no fiscal de devolución N° A1-NC-00000007 salió por otra caja: su devolución se registra en esa caja.' },
  ])('$why: refused', async ({ item, message }) => {
    const base = { clientUuid: 'dev-x', documentNumber: 'A1-NC-00000007', original: null } as unknown as RecoveryItem;
    expect(await registerReturnFromNote({ ...base, ...item } as RecoveryItem, {}, TILL, AUTH)).toEqual({ ok: false, message });
  });
});
