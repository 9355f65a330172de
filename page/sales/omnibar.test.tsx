// @vitest-environment jsdom
// The search box's keys: the multiplier from "3*", F8, arrows and Enter over the
// selectable rows, Escape; and a product's promotion shown as a badge.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { execute } from '../local-db/db';
import { upsertLocalPromotions } from '../local-db/promotions';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { CartProduct } from './cart-product';
import { Omnibar, type OmnibarProps } from './omnibar';

useLocalDb();
afterEach(cleanup);

const product = (id: string, name: string): CartProduct => ({
  id, sku: id, codigos: [id], decimales: 0, esServicio: false, name, shortName: null, presentation: '', lab: '', price: 10,
  hasPrice: true, hasBarcode: false, categoryId: null, emoji: '', color: '', vatRate: 0, stock: 4, requiresRx: false,
  isControlled: false, isAntibiotic: false, isChronicUse: false, dailyDose: null,
});

function setup(over: Partial<OmnibarProps> = {}) {
  const props: OmnibarProps = {
    label: 'Omnibar (F4) — Venta Activa', placeholder: 'Producto, cédula o #ticket…', multiplier: 1, setMultiplier: vi.fn(),
    clearMultiplier: vi.fn(), suspendedTickets: [], catalog: [product('a', 'Aspirina'), product('b', 'Aspirina forte')], customers: {},
    exchangeRate: null, branchId: 'b-1', onPickProduct: vi.fn(), onSuspendShortcut: vi.fn(), ...over,
  };
  render(<Omnibar {...props} />);
  return { props, box: screen.getByLabelText('Omnibar (F4) — Venta Activa') as HTMLInputElement };
}

test('"3*" sets the multiplier and empties the box; "*" after letters or 0 changes nothing', () => {
  const { props, box } = setup();
  for (const typed of ['abc', '0']) {
    fireEvent.change(box, { target: { value: typed } });
    fireEvent.keyDown(box, { key: '*' });
    expect(box.value).toBe(typed);
  }
  expect(props.setMultiplier).not.toHaveBeenCalled();
  fireEvent.change(box, { target: { value: '3' } });
  fireEvent.keyDown(box, { key: '*' });
  expect(props.setMultiplier).toHaveBeenCalledWith(3);
  expect(box.value).toBe('');
});

test('F8 parks; arrow down then Enter picks the second product, clearing the box and the multiplier', () => {
  const { props, box } = setup();
  fireEvent.keyDown(box, { key: 'F8' });
  expect(props.onSuspendShortcut).toHaveBeenCalledOnce();
  fireEvent.change(box, { target: { value: 'aspi' } });
  expect(screen.getAllByRole('option')).toHaveLength(2);
  fireEvent.keyDown(box, { key: 'ArrowDown' });
  fireEvent.keyDown(box, { key: 'ArrowDown' });
  fireEvent.keyDown(box, { key: 'Enter' });
  expect(props.onPickProduct).toHaveBeenCalledWith('b');
  expect(props.clearMultiplier).toHaveBeenCalled();
  expect(box.value).toBe('');
});

test('a product with a promotion shows its badge', async () => {
  await execute("INSERT INTO products (id, description) VALUES ('a', 'Aspirina')");
  await upsertLocalPromotions([{ id: 'p', name: 'Semana', type: 'percentage', value: 10, effectiveFrom: '2025-01-01T00:00:00Z',
    scopes: [{ id: 's', scopeType: 'product', scopeId: 'a' }] }]);
  const { box } = setup();
  fireEvent.change(box, { target: { value: 'aspirina' } });
  expect(await screen.findByText('Semana · −10%')).toBeTruthy();
});

test('a boosted product reads "POTENCIADO" and shows its shelf locations; another does neither', () => {
  const located = { ...product('a', 'Aspirina'), ubicaciones: ['A-01', 'B-02'], ubicacionHabitual: 'A-01' };
  setup({ catalog: [located, product('b', 'Aspirina forte')], potenciados: { a: { productId: 'a' } } });
  fireEvent.change(screen.getByLabelText('Omnibar (F4) — Venta Activa'), { target: { value: 'aspi' } });
  const [boosted, plain] = screen.getAllByRole('option');
  expect(boosted!.textContent).toContain('Aspirina (E) POTENCIADO');
  expect(boosted!.querySelector('[aria-label="Habitual: A-01 · También en: B-02"]')?.textContent).toContain('A-01 +1');
  expect(plain!.textContent).not.toContain('POTENCIADO');
  expect(plain!.querySelector('[aria-label^="Habitual"], [aria-label^="En:"]')).toBeNull();
});
