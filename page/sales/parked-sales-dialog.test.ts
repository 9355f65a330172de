// The bag label of a parked sale: what the receipt printer gets, with and without money charged.
import { expect, test } from 'vitest';
import type { CartLine, SuspendedTicket } from './cart-state';
import { bagLabelSlip } from './parked-sales-dialog';

const LINE = { productId: 'p-1', name: 'Gasa', unitPrice: 10, quantity: 1.5, discount: 0 } as unknown as CartLine;
const ticket = (over: Partial<SuspendedTicket>): SuspendedTicket => ({
  id: 't', docRef: 'SRA CAMISA ROJA', createdAt: 0, customer: null, lines: [LINE], payments: [], context: null, ...over,
});
const AT = new Date('2026-12-17T18:30:00.000Z');

test.each([
  { name: 'without a customer or payments', over: {}, rows: ['Fecha', 'Artículos', 'Total'], notes: ['Sin cobros aplicados.', 'Recuperar en la caja con la referencia.'] },
  {
    name: 'named and partly paid',
    over: { customer: { doc: 'V-1', name: 'José Pérez', type: 'Nuevo' }, payments: [{ amountUSD: 5 }] } as Partial<SuspendedTicket>,
    rows: ['Fecha', 'Cliente', 'Artículos', 'Total'],
    notes: ['ATENCION: ya tiene $5,00 cobrados.', 'Recuperar en la caja con la referencia.'],
  },
])('the label $name', ({ over, rows, notes }) => {
  const slip = bagLabelSlip(ticket(over), AT);
  expect(slip.title).toBe('VENTA APARTADA');
  expect(slip.rows.map((r) => r.label)).toEqual(rows);
  expect(slip.rows.find((r) => r.label === 'Artículos')?.value).toBe('1,5');
  expect(slip.rows.find((r) => r.label === 'Total')?.value).toBe('$15,00');
  expect(slip.code).toEqual({ label: 'Referencia', value: 'SRA CAMISA ROJA' });
  expect(slip.notes).toEqual(notes);
});
