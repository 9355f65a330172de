// @vitest-environment jsdom
// The rows of "Lotes a entregar" for each kind of line, and the cart's dialog over the
// counter's lots in a real pos.db.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { execute } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { CartLotsDialog, LotsDialog } from './lots-dialog';

useLocalDb();
afterEach(cleanup);

const rowTexts = () => screen.getAllByRole('row').slice(1).map((row) => within(row).getAllByRole('cell').map((c) => c.textContent));

test('each kind of line reads as the cashier hands it out', () => {
  render(
    <LotsDialog
      open
      onClose={() => {}}
      lines={[
        { productId: 'a', name: 'Amoxicilina', quantity: 5 },
        { productId: 'b', name: 'Jarabe', quantity: 3 },
        { productId: 'c', name: 'Algodón', quantity: 1 },
        { productId: 'd', name: 'Gasa', quantity: 0 },
        { productId: 'e', name: 'Alcohol', quantity: 2 },
      ]}
      plans={{
        a: { lotes: [{ lote: 'L-1', vence: '2027-03-31', cantidad: 3 }, { lote: 'L-2', vence: null, cantidad: 1 }], falta: 1 },
        b: { lotes: [], falta: 3 },
        c: { lotes: [], falta: 0 },
        d: { lotes: [], falta: 0 },
      }}
    />,
  );
  expect(rowTexts()).toEqual([
    ['Amoxicilina', '5', 'L-1', '3', '03/2027'],
    ['L-2', '1', 'Sin vencimiento'],
    ['1 sin lote disponible'],
    ['Jarabe', '3', '3 sin lote disponible'],
    ['Algodón', '1', 'No lleva lote'],
    ['Gasa', '0', 'Falta escanear'],
    ['Alcohol', '2', 'Consultando…'],
  ]);
  expect(screen.getByRole('button', { name: 'Cerrar' })).toBeTruthy();
});

test("the cart's dialog plans from the branch's lots, first expiry first", async () => {
  await execute("INSERT INTO products (id, description) VALUES ('p-1', 'Acetaminofén 500 mg')");
  await execute(
    `INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date, quantity_available, status) VALUES
       ('l-late', 'p-1', 'b-1', 'TARDE', '2028-06-30', 10, 'available'), ('l-soon', 'p-1', 'b-1', 'PRONTO', '2027-01-31', 1, 'available')`,
  );
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false, networkMode: 'always' } } })}>
      <CartLotsDialog open onClose={() => {}} branchId="b-1" lines={[{ productId: 'p-1', name: 'Acetaminofén 500 mg', quantity: 2 }]} />
    </QueryClientProvider>,
  );
  expect(await screen.findByText('PRONTO')).toBeTruthy();
  expect(rowTexts()).toEqual([
    ['Acetaminofén 500 mg', '2', 'PRONTO', '1', '01/2027'],
    ['TARDE', '1', '06/2028'],
  ]);
});
