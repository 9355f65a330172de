// @vitest-environment jsdom
// The bill picker as the cashier uses it: which bills are offered, choosing past the need,
// the search, and the rows the choice gives.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, expect, test } from 'vitest';
import { pickDrawerBills, type DrawerBill } from './bill-rows';
import { DrawerBillPicker } from './drawer-bill-picker';

afterEach(cleanup);

const drawer: DrawerBill[] = [
  { id: 'a', denomination: 20, serial: 'AB100' },
  { id: 'b', denomination: 20, serial: 'CD200' },
  { id: 'c', denomination: 20, serial: null },
  { id: 'f', denomination: 5, serial: 'EF500' },
];
let chosen: string[] = [];

function Harness({ denominaciones, enGaveta = drawer }: { denominaciones: number[]; enGaveta?: DrawerBill[] }) {
  const [elegidos, setElegidos] = useState<string[]>([]);
  chosen = elegidos;
  return <DrawerBillPicker denominaciones={denominaciones} enGaveta={enGaveta} elegidos={elegidos} onChange={setElegidos} />;
}

test('nothing shows when the drawer holds none of the values to hand out', () => {
  const { container } = render(<Harness denominaciones={[10]} />);
  expect(container.textContent).toBe('');
});

test('two $20 with one identified: one "cajero" and one "sistema" bill leave', async () => {
  render(<Harness denominaciones={[20, 20, 10]} />);
  expect(screen.getByText('Billetes que entrega')).toBeTruthy();
  expect(screen.getByText('0 de 3')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Identificar' }));
  const dialog = screen.getByRole('dialog', { name: '¿Cuál billete le está dando?' });
  expect(within(dialog).getByRole('group', { name: '$10 · entrega 1 · la gaveta no tiene ninguno anotado' })).toBeTruthy();
  const twenties = within(dialog).getByRole('group', { name: '$20 · entrega 2' });
  expect(within(twenties).getAllByRole('button').map((b) => b.textContent)).toEqual(['AB100', 'CD200', 'sin serial · 3']);
  expect(within(twenties).queryByText('EF500')).toBeNull();

  fireEvent.click(within(twenties).getByRole('button', { name: 'CD200' }));
  expect(within(dialog).getByText(/Lo que no marque queda anotado como decidido por el sistema/)).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Listo' }));
  expect(screen.getByText('1 de 3')).toBeTruthy();
  expect(await screen.findByRole('button', { name: 'Cambiar' })).toBeTruthy();
  expect(pickDrawerBills([20, 20, 10], drawer, chosen).map((p) => [p.elegidoPor, p.fromBillId])).toEqual([
    ['cajero', 'b'], ['sistema', 'a'], ['sistema', null],
  ]);
});

test('choosing past the need lets the earliest chosen go; tapping a chosen one lets it go; the search keeps chosen bills', async () => {
  render(<Harness denominaciones={[20]} />);
  fireEvent.click(screen.getByRole('button', { name: 'Identificar' }));
  const dialog = screen.getByRole('dialog');
  fireEvent.click(within(dialog).getByRole('button', { name: 'AB100' }));
  expect(within(dialog).getByText('Queda anotado qué billete se entregó y cuáles siguen en la gaveta.')).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'sin serial · 3' }));
  expect(chosen).toEqual(['c']);
  fireEvent.change(within(dialog).getByLabelText('Buscar por serial'), { target: { value: 'cd' } });
  expect(within(dialog).getAllByRole('button', { pressed: false }).map((b) => b.textContent)).toContain('CD200');
  expect(within(dialog).queryByRole('button', { name: 'AB100' })).toBeNull();
  expect(within(dialog).getByRole('button', { name: 'sin serial · 3', pressed: true })).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'sin serial · 3' }));
  expect(chosen).toEqual([]);
  fireEvent.click(within(dialog).getByRole('button', { name: 'Listo' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  expect(screen.getByText('Billetes que entrega')).toBeTruthy();
  expect(screen.getByRole('button', { name: 'Identificar' })).toBeTruthy();
});
