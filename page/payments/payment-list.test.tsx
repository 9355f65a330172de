// @vitest-environment jsdom
// The method buttons and the list of payments: which methods show, how each line reads,
// and which lines may be removed.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { MethodChooser } from './method-chooser';
import type { Payment } from './payment';
import { PaymentList } from './payment-list';

afterEach(cleanup);

const names = () => screen.getAllByRole('button').map((b) => b.textContent);

test('without methods the fixed list shows; card terminals never show as a method', () => {
  render(<MethodChooser methods={[]} onSelect={vi.fn()} />);
  expect(names()).toEqual(['Efectivo (€)', 'Efectivo ($)', 'Efectivo (Bs)', 'Pago Móvil', 'Tarjeta de débito', 'Tarjeta de crédito', 'Transferencia', 'Crédito a favor']);
  cleanup();
  const onSelect = vi.fn();
  render(<MethodChooser onSelect={onSelect} allowedMethods={['ZELLE', 'PV1', 'TDD']} methods={[
    { code: 'TDD', label: 'Débito', kind: 'tarjeta' }, { code: 'PV1', label: 'Punto Banesco', kind: 'punto_venta' },
    { code: 'ZELLE', label: 'Zelle', kind: 'otro' }, { code: 'EFECTIVO_BS', label: 'Bolívares', kind: 'efectivo' },
  ]} />);
  expect(names()).toEqual(['Débito', 'Zelle']);
  fireEvent.click(screen.getByRole('button', { name: 'Zelle' }));
  expect(onSelect).toHaveBeenCalledWith('ZELLE');
});

const pay = (over: Partial<Payment>): Payment => ({ id: 1, method: 'EFECTIVO_BS', methodLabel: 'Efectivo (Bs)', amountUSD: 2.7397, isFx: false, details: 'Bs. 100,00', ...over });

test('each line shows bolivars for a bolivar payment, dollars and the IGTF badge for a foreign one', () => {
  render(<PaymentList onRemove={vi.fn()} payments={[
    pay({ id: 1, enteredBs: 100 }),
    pay({ id: 2, method: 'TDD', methodLabel: 'Tarjeta de débito', terminalChargeBs: 50, terminalChargeId: 'ch-1' }),
    pay({ id: 3, method: 'ZELLE', methodLabel: 'Zelle', amountUSD: 5, isFx: true, details: '$5,00' }),
  ]} />);
  const line = (label: string) => within(screen.getByRole('listitem', { name: label }));
  expect(line('Efectivo (Bs)').getByText('Bs. 100,00', { selector: 'h6' })).toBeTruthy();
  expect(line('Tarjeta de débito').getByText('Bs. 50,00')).toBeTruthy();
  expect(line('Zelle').getByText('IGTF')).toBeTruthy();
  expect(line('Zelle').getByText('$5,00', { selector: 'h6' })).toBeTruthy();
});

test('removal calls the host; with locked lines a charged card or a sent refund cannot be removed', () => {
  const onRemove = vi.fn();
  const payments = [pay({ id: 1 }), pay({ id: 2, method: 'TDD', methodLabel: 'Tarjeta', terminalChargeId: 'ch-1' }), pay({ id: 3, method: 'PAGO_MOVIL', methodLabel: 'Pago Móvil', paymentValidationId: 'v-1' })];
  const { rerender } = render(<PaymentList payments={payments} onRemove={onRemove} />);
  expect(screen.getAllByRole('button', { name: 'quitar pago' })).toHaveLength(3);
  fireEvent.click(within(screen.getByRole('listitem', { name: 'Tarjeta' })).getByRole('button', { name: 'quitar pago' }));
  expect(onRemove).toHaveBeenCalledWith(2);
  rerender(<PaymentList payments={payments} onRemove={onRemove} lockTerminalLines returnMode />);
  expect(screen.getAllByRole('button', { name: 'quitar pago' })).toHaveLength(1);
  expect(screen.getAllByLabelText('No se puede quitar')).toHaveLength(2);
  expect(screen.queryByText('IGTF')).toBeNull();
});

test('an empty list says so', () => {
  render(<PaymentList payments={[]} onRemove={vi.fn()} />);
  expect(screen.getByText('Ningún pago registrado')).toBeTruthy();
});
