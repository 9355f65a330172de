// @vitest-environment jsdom
// "Nota de débito emitida": what was printed and charged, and, for a note the back end has
// not heard of yet (no connection, or refused), that it waits in the queue.
import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import type { DebitNoteDone } from './debit-note';
import { DEBIT_NOTE_QUEUED, DebitNoteDoneDialog } from './debit-note-done-dialog';

afterEach(cleanup);

const NOTE: DebitNoteDone = {
  number: '1', invoiceNumber: '00000123', invoiceDate: '10/03/2025', concept: 'Flete', exemptBs: 0, taxableBaseBs: 100, vatBs: 16, igtfBs: 0,
  chargedBs: 116, chargedUsd: 2.9, methodLabels: ['Efectivo (Bs)', 'Pago móvil'], references: ['123456'], queued: false,
};

test.each([
  { queued: false, says: false },
  { queued: true, says: true },
])('a note queued $queued: the queue is mentioned $says', ({ queued, says }) => {
  render(<DebitNoteDoneDialog open note={{ ...NOTE, queued }} onClose={() => {}} />);
  const dialog = within(screen.getByRole('dialog', { name: 'Nota de débito emitida' }));
  expect(dialog.getByText('Nota de débito N° 1')).toBeTruthy();
  expect(dialog.getByText('Afecta la factura N° 00000123 · 10/03/2025')).toBeTruthy();
  expect(dialog.getByText('Cobrado con: Efectivo (Bs) + Pago móvil · 123456')).toBeTruthy();
  expect(dialog.queryByText(DEBIT_NOTE_QUEUED) !== null).toBe(says);
  expect(DEBIT_NOTE_QUEUED).toBe('La nota ya está impresa y el cargo cobrado, pero el servidor no la recibió: quedó en la cola de pendientes y sube sola al volver la conexión.');
});
