// The pending drawer's cards from the nine lists over the real schema: each kind with its
// chip and detail, one list ordered by creation time, and the state chip's texts.
import { describe, expect, test } from 'vitest';
import { execute } from '../local-db/db';
import { beginTerminalCharge } from '../local-db/card-journal';
import { enqueueFiscalZ, enqueueNoteRegistration } from '../local-db/fiscal-journal';
import { anotarRechazo } from '../local-db/journal-uploads';
import { enqueuePendingPrescription } from '../local-db/prescriptions';
import { upsertLocalQuote } from '../local-db/quotes';
import { enqueuePendingTicket, markFailed, markSyncing } from '../local-db/sale-queue';
import { enqueuePendingCashOp, markCashOpFailed } from '../local-db/shifts';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareReturn, bareSale, minimalSale } from '../model/testing/ticket-payloads';
import { mergePendingItems, PENDING_LISTS, stateChip, YA_COBRADO, type PendingItem } from './pending-items';

useLocalDb();

const readAll = async (): Promise<PendingItem[]> => mergePendingItems(await Promise.all(PENDING_LISTS.map((l) => l.read())));
const card = (item: PendingItem) => ({ chip: item.chip.label, color: item.chip.color, state: stateChip(item).label, detail: item.detail, error: item.error });

const sale = (clientUuid: string, payload: Record<string, unknown>, type: 'sale' | 'return' = 'sale') =>
  enqueuePendingTicket({
    clientUuid, cashSessionId: 's1', terminalId: 't1', branchId: 'b1', customerId: null, exchangeRateUsdBs: 40, type, payload,
  });
const cashOp = (clientUuid: string, opType: string, payload: object) =>
  enqueuePendingCashOp({ clientUuid, opType, terminalId: 't1', branchId: 'b1', payload, localSessionId: 's1' });

describe('pending cards', () => {
  test('each kind shows its chip, its state and its detail', async () => {
    await sale('v1', { ...minimalSale('v1'), items: [{ productId: 'p', quantity: 1 }, { productId: 'q', quantity: 2 }] });
    for (let i = 0; i < 3; i += 1) await markSyncing('v1');
    await markFailed('v1', 'Producto inexistente');
    await sale('d1', bareReturn('d1', { refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 1.5 }, { paymentMethod: 'EFECTIVO_USD', amountUsd: 2 }] }), 'return');
    await markSyncing('d1');
    await cashOp('c1', 'receivable_payment', { amountUsd: -12.5, amountBs: 456.7, paymentMethod: 'EFECTIVO_BS', referenceNumber: '8841', notes: 'abono de marzo' });
    await markCashOpFailed('c1', 'Cliente sin deuda');
    await enqueueFiscalZ({ machineSerial: 'Z1F0000042', zNumber: 44 });
    await enqueueNoteRegistration({ clientUuid: 'n1', kind: 'debit_pos', noteId: 'nd-1', documentNumber: '00000019', payload: {} });
    await execute("INSERT INTO pending_customers (id, payload_json) VALUES ('cli-1', ?)", [JSON.stringify({ fullName: '  ', documentNumber: 'V-12345678' })]);
    await execute("INSERT INTO pending_customer_updates (id, payload_json) VALUES ('cli-2', ?)", [JSON.stringify({ address: 'Av. Bolívar' })]);
    await enqueuePendingPrescription('rx-1', { doctorName: 'Dra. Pérez' });
    await upsertLocalQuote({
      id: 'q1', quoteNumber: null, provisionalNumber: 'COT-L1-7', branchId: 'b1', customerId: null, recipientName: 'Ana', recipientDoc: null,
      issueDate: '2026-12-17', validUntil: null, totalUsd: 5, payload: {}, syncStatus: 'pending',
    });
    await beginTerminalCharge({ id: 'tc-1', clientUuid: 'v1', provisionalNumber: '1000045', provider: 'sitef', methodCode: null, cardType: 'debito', amountBs: 1234.5 });
    await anotarRechazo('terminal_charges', 'tc-1', 'Lote cerrado');

    expect((await readAll()).map(card)).toEqual([
      { chip: 'Venta', color: 'default', state: 'Falló (3)', detail: '2 líneas · $3,18', error: 'Producto inexistente' },
      { chip: 'Devolución', color: 'info', state: 'Enviando…', detail: 'Sin líneas · $3,50', error: null },
      {
        chip: 'Abono a deuda', color: 'warning', state: 'Falló', detail: '$12,50 · Bs 456,70 · EFECTIVO_BS · ref. 8841 · abono de marzo',
        error: `Cliente sin deuda${YA_COBRADO}`,
      },
      {
        chip: 'Cierre Z N° 44', color: 'error', state: 'En cola', error: null,
        detail: 'Ya está impreso y grabado en la memoria fiscal de la Z1F0000042. Falta que llegue al Libro de Ventas.',
      },
      { chip: 'Nota de débito N° 00000019', color: 'error', state: 'En cola', detail: 'Ya está impresa y cobrada. Falta que quede registrada en el Libro de Ventas.', error: null },
      { chip: 'Cliente nuevo', color: 'default', state: 'En cola', detail: 'V-12345678', error: null },
      { chip: 'Ficha clínica', color: 'default', state: 'En cola', detail: 'Av. Bolívar', error: null },
      { chip: 'Récipe', color: 'default', state: 'En cola', detail: 'Dra. Pérez', error: null },
      { chip: 'Cobro con tarjeta', color: 'default', state: 'Falló', detail: 'Bs 1234,50', error: 'Lote cerrado' },
      { chip: 'Cotización', color: 'default', state: 'En cola', detail: 'COT-L1-7', error: null },
    ]);
  });

  test.each([
    { type: 'close', payload: { closingDeclaredUsd: 120, closingDeclaredBs: 3500.5 }, chip: 'Cierre de caja', detail: 'Declarado $120,00 · Bs 3.500,50' },
    { type: 'open', payload: { openingAmountUsd: 50 }, chip: 'Apertura de caja', detail: 'Fondo $50,00' },
    { type: 'movement', payload: { type: 'payout', amountUsd: -10, amountBs: -365, paymentMethod: 'EFECTIVO_BS', notes: ' ' }, chip: 'Movimiento de efectivo', detail: '$10,00 · Bs 365,00 · EFECTIVO_BS' },
    { type: 'ajuste', payload: {}, chip: 'ajuste', detail: '' },
  ])('a queued «$type» reads «$chip: $detail»', async ({ type, payload, chip, detail }) => {
    await cashOp('c1', type, payload);
    expect((await readAll()).map((i) => [i.chip.label, i.detail])).toEqual([[chip, detail]]);
  });

  test('one list ordered by creation time, oldest first, whatever the list', async () => {
    await sale('v-late', bareSale('v-late'));
    await enqueueFiscalZ({ machineSerial: 'Z1', zNumber: 7 });
    await enqueuePendingPrescription('rx-early', { prescriptionNumber: 'R-88' });
    await execute("UPDATE pending_tickets SET created_at = '2026-12-17 15:00:00'");
    await execute("UPDATE pending_fiscal_z SET created_at = '2026-12-17 14:00:00'");
    await execute("UPDATE pending_prescriptions SET created_at = '2026-12-17 13:00:00'");
    expect((await readAll()).map((i) => i.key)).toEqual(['prescription:rx-early', 'z:Z1:7', 'ticket:v-late']);
  });

  test('a Z without its number in the payload is named by its row; a note without a number says only its kind', async () => {
    await execute("INSERT INTO pending_fiscal_z (id, payload_json) VALUES ('Z9:3', 'no es json')");
    await enqueueNoteRegistration({ clientUuid: 'n2', kind: 'mark_emitted', noteId: null, documentNumber: null, payload: {} });
    expect((await readAll()).map((i) => i.chip.label)).toEqual(['Cierre Z N° Z9:3', 'Nota fiscal']);
  });
});
