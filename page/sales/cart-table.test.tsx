// @vitest-environment jsdom
// The cart table: the empty cart, each line's scan caption and "por escanear", the lock of a
// scan-required line, the discount badge, and what a typed quantity becomes.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import type { CartLine } from './cart-state';
import { CartTable, type CartTableProps } from './cart-table';
import { cartLineFigures, discountBadge, parseTypedQuantity, scanCaption } from './cart-table-figures';

afterEach(cleanup);

const line = (over: Partial<CartLine> = {}): CartLine => ({
  productId: 'p1', sku: 'SKU-1', name: 'Ibuprofeno', shortName: null, presentation: '', unitPrice: 1.16, vatRate: 0.16,
  promoDiscount: 0, discount: 0, quantity: 1, scanRequired: false, decimales: 0, targetQuantity: null, targetLocked: false,
  requiresRx: false, isControlled: false, ...over,
});

const props = (lines: CartLine[], over: Partial<CartTableProps> = {}): CartTableProps => ({
  lines, returnMode: false, exchangeRate: 500, cursorProductId: null,
  onIncrement: vi.fn(), onDecrement: vi.fn(), onOverrideQuantity: vi.fn(), onSetQuantity: vi.fn(), onRemove: vi.fn(), ...over,
});

test('an empty cart says how to start', () => {
  render(<CartTable {...props([])} />);
  expect(screen.getByText('El carrito está vacío')).toBeTruthy();
  expect(screen.getByText('Escriba en el omnibar para buscar productos, clientes o devoluciones (#123).')).toBeTruthy();
});

test.each([
  { over: { scanRequired: true, quantity: 1, targetQuantity: 3 }, caption: '1 de 3 · escanee' },
  { over: { scanRequired: true, quantity: 2, targetQuantity: 2 }, caption: '2 de 2 · listo' },
  { over: { scanRequired: true, quantity: 0, targetQuantity: null }, caption: 'Escanee las unidades' },
  { over: { scanRequired: true, quantity: 1, targetQuantity: null }, caption: null },
  { over: { scanRequired: false, quantity: 1, targetQuantity: 3 }, caption: null },
])('scan caption of $over: $caption', ({ over, caption }) => {
  const l = line(over);
  expect(l.scanRequired ? scanCaption(l) : null).toBe(caption);
});

test('a scan-required line short of its target: read-only quantity, the lock, and its money at the target', () => {
  const onOverrideQuantity = vi.fn();
  render(<CartTable {...props([line({ scanRequired: true, targetQuantity: 2 })], { onOverrideQuantity })} />);
  expect(screen.getByText('1 de 2 · escanee')).toBeTruthy();
  expect(screen.getByText('por escanear')).toBeTruthy();
  expect(screen.getByText('Bs. 1.160,00')).toBeTruthy();
  expect(screen.getByRole('button', { name: 'Restar una unidad' }).hasAttribute('disabled')).toBe(true);
  expect(screen.queryByRole('button', { name: 'Sumar una unidad' })).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Forzar la cantidad (requiere supervisor)' }));
  expect(onOverrideQuantity).toHaveBeenCalledWith('p1');
});

test('an ordinary line: plus, minus, remove and the columns of a sale', () => {
  const p = props([line({ quantity: 2 })]);
  render(<CartTable {...p} />);
  for (const header of ['Descripción del Producto', 'Cantidad', 'Precio Unit.', 'Subtotal']) expect(screen.getByText(header)).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Sumar una unidad' }));
  fireEvent.click(screen.getByRole('button', { name: 'Restar una unidad' }));
  fireEvent.click(screen.getByRole('button', { name: 'quitar' }));
  expect([p.onIncrement, p.onDecrement, p.onRemove].map((f) => (f as ReturnType<typeof vi.fn>).mock.calls)).toEqual([[['p1']], [['p1']], [['p1']]]);
  expect(screen.queryByText('por escanear')).toBeNull();
  expect(screen.getByText('SKU: SKU-1')).toBeTruthy();
});

test.each([
  { over: { discount: 0.1, manualDiscount: 0.1 }, badge: 'Desc. manual · −$0,23' },
  { over: { discount: 0.1, promoDiscount: 0.1, promoName: '2x1 jarabes', promoFreeUnits: 1 }, badge: '2x1 jarabes · −$0,23 · 1 gratis' },
  { over: { discount: 0.1, promoDiscount: 0.1 }, badge: 'Promo · −$0,23' },
  { over: { discount: 0.05 }, badge: 'Desc. cliente 5%' + ' · −$0,12' },
  { over: {}, badge: null },
])('discount badge of $over: $badge', ({ over, badge }) => {
  const l = line({ quantity: 2, ...over });
  expect(discountBadge(l, cartLineFigures(l, 500, false).savingsUsd)).toBe(badge);
});

test.each([
  { text: '3', decimales: 0, want: 3 },
  { text: '', decimales: 0, want: 0 },
  { text: '2,5', decimales: 0, want: null },
  { text: '0,3456', decimales: 3, want: 0.346 },
  { text: '1.25', decimales: 3, want: 1.25 },
  { text: '0', decimales: 3, want: null },
  { text: 'abc', decimales: 3, want: null },
])('typed quantity "$text" with $decimales decimals: $want', ({ text, decimales, want }) => {
  expect(parseTypedQuantity(text, { decimales })).toBe(want);
});

test('a new quantity from outside replaces the field, a typed draft of a fractional line included', () => {
  const fractional = line({ productId: 'p2', name: 'Alcohol', decimales: 3, quantity: 1 });
  const p = props([line({ quantity: 1 }), fractional]);
  const { rerender } = render(<CartTable {...p} />);
  const draft = screen.getByLabelText('Cantidad de Alcohol') as HTMLInputElement;
  fireEvent.change(draft, { target: { value: '0,5' } });
  expect(draft.value).toBe('0,5');

  rerender(<CartTable {...p} lines={[line({ quantity: 2 }), fractional]} />);
  expect((screen.getByLabelText('Cantidad de Ibuprofeno') as HTMLInputElement).value).toBe('2');
  expect(draft.value).toBe('0,5'); // its own line did not change

  rerender(<CartTable {...p} lines={[line({ quantity: 2 }), { ...fractional, quantity: 1.25 }]} />);
  expect(draft.value).toBe('1,25');
});

test('rows call the handlers of the latest render', () => {
  const first = props([line(), line({ productId: 'p2', name: 'Alcohol' })]);
  const { rerender } = render(<CartTable {...first} />);
  const onIncrement = vi.fn();
  const onRequestDiscount = vi.fn();
  rerender(<CartTable {...first} onIncrement={onIncrement} onRequestDiscount={onRequestDiscount} />);
  fireEvent.click(screen.getAllByRole('button', { name: 'Sumar una unidad' })[1]!);
  fireEvent.click(screen.getAllByRole('button', { name: 'Descuento manual (requiere supervisor)' })[0]!);
  expect(onIncrement.mock.calls).toEqual([['p2']]);
  expect(first.onIncrement).not.toHaveBeenCalled();
  expect(onRequestDiscount.mock.calls[0]?.[0]).toMatchObject({ productId: 'p1' });
});

test('the discount button hands over the line as it is now, after a new quantity', () => {
  const onRequestDiscount = vi.fn();
  const { rerender } = render(<CartTable {...props([line()], { onRequestDiscount })} />);
  rerender(<CartTable {...props([line({ quantity: 3 })], { onRequestDiscount })} />);
  fireEvent.click(screen.getByRole('button', { name: 'Descuento manual (requiere supervisor)' }));
  expect(onRequestDiscount.mock.calls[0]?.[0]).toMatchObject({ productId: 'p1', quantity: 3 });
});
