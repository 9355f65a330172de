// @vitest-environment jsdom
// Where the cart asks "¿Cuántas al día?": chronic-use lines of a sale with a customer, not
// in a return; the answer reaches the cart as a number.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import type { CartLine } from './cart-state';
import { CartTable } from './cart-table';

afterEach(cleanup);

const LINE: CartLine = {
  productId: 'p-losartan', sku: 'LOS-50', name: 'Losartán 50 mg', shortName: null, presentation: '', unitPrice: 3, vatRate: 0,
  promoDiscount: 0, discount: 0, quantity: 1, scanRequired: false, decimales: 0, targetQuantity: null, targetLocked: false,
  requiresRx: false, isControlled: false, isChronicUse: true,
};

test.each([
  { name: 'a chronic-use line with a customer', line: LINE, customer: true, returnMode: false, asked: true },
  { name: 'no customer attached', line: LINE, customer: false, returnMode: false, asked: false },
  { name: 'a return', line: LINE, customer: true, returnMode: true, asked: false },
  { name: 'a line not of chronic use', line: { ...LINE, isChronicUse: undefined }, customer: true, returnMode: false, asked: false },
])('$name: asked $asked', ({ line, customer, returnMode, asked }) => {
  const onSetDailyDose = vi.fn();
  render(<CartTable lines={[line]} returnMode={returnMode} exchangeRate={500} cursorProductId={null} hayCliente={customer}
    onIncrement={vi.fn()} onDecrement={vi.fn()} onOverrideQuantity={vi.fn()} onSetQuantity={vi.fn()} onRemove={vi.fn()}
    onSetDailyDose={onSetDailyDose} />);
  const field = screen.queryByLabelText('¿Cuántas al día? Losartán 50 mg');
  expect(field !== null).toBe(asked);
  if (!field) return;
  fireEvent.change(field, { target: { value: '1,5' } });
  fireEvent.blur(field);
  expect(onSetDailyDose).toHaveBeenCalledWith('p-losartan', 1.5);
});
