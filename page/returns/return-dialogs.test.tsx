// @vitest-environment jsdom
// The dialogs of a return: the chooser of sales sharing a number, and the reason whose
// justification goes on the credit note.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { ReturnReasonDialog, canConfirmReason, reasonText } from './return-reason-dialog';
import type { SaleCandidate } from './sale-lookup';
import { WhichSaleDialog, candidateLine, candidateTitle } from './which-sale-dialog';

afterEach(cleanup);

const candidate = (over: Partial<SaleCandidate>): SaleCandidate => ({
  coincidePor: ['ticket'], customerDocument: null, customerName: null, deEstaCaja: false, fecha: null, fiscalDocumentNumber: null,
  id: 'x', machineSerial: null, pendiente: false, provisionalNumber: null, status: 'finalized', terminalCode: null, terminalId: null,
  terminalName: null, ticketNumber: 123, totalBs: 400, totalUsd: 10, type: 'sale', ...over,
});

describe('WhichSaleDialog', () => {
  test('two sales numbered 123: the warning, this till\'s marked, chosen by click or Enter', () => {
    const onChoose = vi.fn();
    const own = candidate({ id: 'own', deEstaCaja: true, terminalCode: 'CAJA-01', fiscalDocumentNumber: '00000123', coincidePor: ['factura', 'ticket'], machineSerial: 'Z1B' });
    const other = candidate({ id: 'other', terminalName: 'Mostrador 2', pendiente: true, customerName: 'Ana Pérez', customerDocument: 'V-123' });
    render(<WhichSaleDialog open number="123" candidates={[own, other]} onChoose={onChoose} onCancel={() => {}} />);
    expect(screen.getByText('¿Cuál venta?')).toBeTruthy();
    expect(screen.getByText(/^El número 123 es de 2 ventas de esta sucursal\. Elija la que el cliente tiene en la mano: la devolución sólo se hace en la caja de la máquina que imprimió la factura\.$/)).toBeTruthy();
    const options = within(screen.getByRole('listbox', { name: 'Ventas con ese número' })).getAllByRole('option');
    expect(within(options[0]!).getByText('Esta caja')).toBeTruthy();
    expect(within(options[1]!).queryByText('Esta caja')).toBeNull();
    expect(within(options[1]!).getByText('Sin enviar')).toBeTruthy();
    fireEvent.keyDown(options[1]!, { key: 'Enter' });
    expect(onChoose).toHaveBeenLastCalledWith(other);
    fireEvent.click(options[0]!);
    expect(onChoose).toHaveBeenLastCalledWith(own);
  });

  test.each([
    { c: { coincidePor: ['factura', 'ticket'], fiscalDocumentNumber: '123', machineSerial: 'Z1B' }, title: 'Factura N° 123 · máquina Z1B · Ticket #123' },
    { c: { coincidePor: ['provisional'], provisionalNumber: 'P1-7', fiscalDocumentNumber: '88' }, title: 'Provisional P1-7 · su factura es la N° 88' },
    { c: { coincidePor: ['ticket'] }, title: 'Ticket #123' },
  ] as { c: Partial<SaleCandidate>; title: string }[])('title: $title', ({ c, title }) => expect(candidateTitle(candidate(c))).toBe(title));

  test('the line: till code, else name, else "—"; customer or "Consumidor final"; dollars and bolivars', () => {
    expect(candidateLine(candidate({ terminalCode: 'CAJA-02', customerName: 'Ana', customerDocument: 'V-1' }))).toBe('Caja CAJA-02 · Ana (V-1) · $10,00 · Bs 400,00');
    expect(candidateLine(candidate({}))).toBe('Caja — · Consumidor final · $10,00 · Bs 400,00');
  });
});

describe('ReturnReasonDialog', () => {
  const VALUES = { invoiceNumber: '00000123', invoiceDate: '2026-12-05', provisionalNumber: null, productNames: [' Losartán ', 'Losartán', 'Aspirina'] };

  test.each([
    { text: 'Devolución de mercancía X, asociada a la factura.', restock: null, submitting: false, ok: false },
    { text: 'Devolución de mercancía X, asociada a la factura.', restock: true, submitting: false, ok: true },
    { text: 'Devolución de mercancía X, asociada a la factura.', restock: false, submitting: true, ok: false },
    { text: '  abcd ', restock: true, submitting: false, ok: false },
    { text: 'abcde', restock: false, submitting: false, ok: true },
    { text: 'Descuento del [X]% sobre la factura', restock: true, submitting: false, ok: false },
    { text: 'Descuento del []% sobre la factura', restock: true, submitting: false, ok: true },
  ])('"$text", restock $restock, submitting $submitting → $ok', ({ text, restock, submitting, ok }) =>
    expect(canConfirmReason(text, restock, submitting)).toBe(ok));

  test('"devolucion" with the goods set aside takes the damaged-goods template', () => {
    expect(reasonText('devolucion', true, VALUES)).toBe('Devolución de mercancía Losartán, Aspirina, asociada a la Factura N° 00000123 de fecha 05/12/2026.');
    expect(reasonText('devolucion', false, VALUES))
      .toBe('Devolución de mercancía Losartán, Aspirina recibida en mal estado, asociada a la Factura N° 00000123 de fecha 05/12/2026.');
    expect(reasonText('otro', false, VALUES)).toBe('');
  });

  test('confirm waits for the restock answer; the answer refills the untouched text; a blank keeps it disabled', () => {
    const onConfirm = vi.fn();
    render(<ReturnReasonDialog open submitting={false} {...VALUES} onConfirm={onConfirm} onClose={() => {}} />);
    const confirm = screen.getByRole('button', { name: 'Confirmar devolución' }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.click(screen.getByLabelText('No, queda apartada'));
    expect(screen.getByTestId('justificacion').textContent).toContain('recibida en mal estado');
    expect(confirm.disabled).toBe(false);
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledWith(reasonText('devolucion', false, VALUES), false);

    fireEvent.mouseDown(screen.getByRole('combobox', { name: 'Motivo (justificación)' }));
    fireEvent.click(screen.getByRole('option', { name: 'Descuento o rebaja posterior' }));
    const field = screen.getByLabelText('Complete los datos [entre corchetes]') as HTMLTextAreaElement;
    expect(field.value).toContain('[X]%');
    expect(confirm.disabled).toBe(true);
    fireEvent.change(field, { target: { value: field.value.replace('[X]', '10') } });
    expect(confirm.disabled).toBe(false);
  });
});
