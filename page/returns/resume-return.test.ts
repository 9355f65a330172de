// What a fiscal credit note's journal row says of its return, and whether a cart returns
// exactly what a printed note covers.
import { describe, expect, test } from 'vitest';
import { returnOfNoteRow, sameReturnItems } from './resume-return';

const snapshot = JSON.stringify({
  ticketId: 'tk-1', origen: 'devolucion', nota: { tipo: 'credit', facturaAfectada: '00000123', fechaAfectada: '17/12/2026', motivo: 'Vencido' },
  lines: [{ name: 'Gasa', quantity: 1 }], motivoDeLaDevolucion: 'Vencido', restock: false, emitidaEl: '2026-12-18T10:00:00.000Z',
  devolucion: { items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }], refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 5 }] },
});
const row = (over: Record<string, unknown> = {}) => ({
  client_uuid: 'dev-1', method_key: 'hka_fiscal', counter_kind: 'credit_note', document_number: '8', sale_payload_json: snapshot, ...over,
});

describe('returnOfNoteRow', () => {
  test('a fiscal credit note keeps its return', () => {
    expect(returnOfNoteRow(row())).toMatchObject({
      clientUuid: 'dev-1', ticketId: 'tk-1', documentNumber: '8', facturaAfectada: '00000123', reason: 'Vencido', restock: false,
      emittedAt: '2026-12-18T10:00:00.000Z',
      items: [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }], refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 5 }],
    });
  });

  test.each([
    ['an invoice', { counter_kind: 'invoice' }],
    ['a debit note', { counter_kind: 'debit_note' }],
    ['a thermal voucher', { method_key: 'thermal_receipt' }],
    ['no snapshot', { sale_payload_json: null }],
    ['a damaged snapshot', { sale_payload_json: '{"ticketId":' }],
    ['a snapshot without its return', { sale_payload_json: JSON.stringify({ ticketId: 'tk-1', lines: [] }) }],
    ['a return without units', { sale_payload_json: JSON.stringify({ ticketId: 'tk-1', devolucion: { items: [{ productId: 'p-1', quantity: 0 }] } }) }],
  ])('none for %s', (_, over) => {
    expect(returnOfNoteRow(row(over))).toBeNull();
  });
});

describe('sameReturnItems', () => {
  const printed = [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }, { saleTicketItemId: 'it-2', productId: 'p-2', quantity: 0.5 }];
  test.each([
    ['the same, in another order, lines at 0 left out', [{ saleTicketItemId: 'it-2', productId: 'p-2', quantity: 0.5 }, { saleTicketItemId: 'it-3', productId: 'p-3', quantity: 0 }, { saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }], true],
    ['one unit more', [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 2 }, { saleTicketItemId: 'it-2', productId: 'p-2', quantity: 0.5 }], false],
    ['a line missing', [{ saleTicketItemId: 'it-1', productId: 'p-1', quantity: 1 }], false],
    ['another sale item of the same product', [{ saleTicketItemId: 'it-9', productId: 'p-1', quantity: 1 }, { saleTicketItemId: 'it-2', productId: 'p-2', quantity: 0.5 }], false],
  ])('%s', (_, cart, same) => {
    expect(sameReturnItems(printed, cart)).toBe(same);
  });
});
