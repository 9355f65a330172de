// What a fiscal credit note's journal row says of its return, and whether a cart returns
// exactly what a printed note covers.
import { describe, expect, test } from 'vitest';
import { printedCreditNoteKey } from '../fiscal/thermal-note';
import { execute } from '../local-db/db';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { markedReturnRegistered, returnOfNoteRow, sameReturnItems } from './resume-return';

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

describe('markedReturnRegistered', () => {
  useLocalDb();
  const queue = (uuid: string) => execute(
    "INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, exchange_rate_usd_bs, payload_json, type) VALUES (?, 's1', 't1', 'b1', 450, '{}', 'return')",
    [uuid],
  );

  test.each([
    { name: 'the marked return is queued: registered, and the mark is cleared', queued: 'dev-1', expected: true, markAfter: '' },
    { name: 'another return of the sale is queued: not this one, the mark stays', queued: 'dev-0', expected: false, markAfter: 'dev-1' },
    { name: 'nothing queued: the mark stays', queued: null, expected: false, markAfter: 'dev-1' },
  ])('$name', async ({ queued, expected, markAfter }) => {
    await guardarMarca(printedCreditNoteKey('tk-1'), JSON.stringify({ devolucionUuid: 'dev-1', emittedNote: null }));
    if (queued) await queue(queued);
    expect(await markedReturnRegistered('tk-1')).toBe(expected);
    const mark = await leerMarca(printedCreditNoteKey('tk-1'));
    if (markAfter) expect(mark).toContain(markAfter);
    else expect(mark ?? '').toBe('');
  });

  test('no mark: nothing registered', async () => {
    await queue('dev-1');
    expect(await markedReturnRegistered('tk-1')).toBe(false);
  });
});
