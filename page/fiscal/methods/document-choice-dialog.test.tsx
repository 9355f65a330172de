// @vitest-environment jsdom
// "Documento" as the cashier sees it: one button per enabled method, the deferral, and
// the two ways out that stop the checkout.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { DocumentChoiceDialog } from './document-choice-dialog';

afterEach(cleanup);

const methods = [
  { key: 'hka_fiscal', label: 'Factura fiscal (HKA)', documentLabel: 'Factura' },
  { key: 'no_print', label: 'No imprimir', documentLabel: '' },
] as const;

test.each([
  { button: 'Factura', choice: { kind: 'method', key: 'hka_fiscal' } },
  { button: 'No imprimir', choice: { kind: 'method', key: 'no_print' } },
  { button: 'Facturar después', choice: { kind: 'deferred' } },
  { button: 'Cancelar', choice: { kind: 'cancelled' } },
])('"$button" answers $choice.kind', ({ button, choice }) => {
  const onChoose = vi.fn();
  render(<DocumentChoiceDialog open methods={[...methods]} onChoose={onChoose} />);
  expect(screen.getByRole('dialog', { name: 'Documento' })).toBeTruthy();
  expect(screen.getByText('¿Qué documento entregar al cliente?')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: button }));
  expect(onChoose).toHaveBeenCalledExactlyOnceWith(choice);
});

test('closing the dialog with Escape is a cancellation', () => {
  const onChoose = vi.fn();
  render(<DocumentChoiceDialog open methods={[...methods]} onChoose={onChoose} />);
  fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
  expect(onChoose).toHaveBeenCalledExactlyOnceWith({ kind: 'cancelled' });
});
