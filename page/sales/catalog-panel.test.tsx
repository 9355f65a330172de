// @vitest-environment jsdom
// The catalogue panel over a real, migrated pos.db: only products in stock here, the header
// with the search text, the stock chip, the view kept in browser storage, the alternatives
// dialog; and the strip of products to offer, hidden and shown again.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { execute } from '../local-db/db';
import { upsertLocalPromotions } from '../local-db/promotions';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { CatalogPanel } from './catalog-panel';
import { CATALOG_VIEW_KEY, OFFER_HIDDEN_KEY, lotsText, stockChipOf } from './catalog-rules';
import { OfferStrip } from './offer-strip';

useLocalDb();
afterEach(cleanup);
beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const BRANCH = 'b-1';

async function products() {
  const rows: [string, string, string | null, string | null, number][] = [
    // id, name, ingredient, use, stock here
    ['p-ibu', 'Ibuprofeno 400 mg', 'Ibuprofeno', 'Analgésico', 4],
    ['p-ibu2', 'Ibuprofeno 600 mg', 'Ibuprofeno', 'Analgésico', 12],
    ['p-ace', 'Acetaminofén 500 mg', 'Acetaminofén', 'Analgésico', 30],
    ['p-ibu0', 'Ibuprofeno jarabe', 'Ibuprofeno', 'Analgésico', 0],
  ];
  for (const [id, name, ingredient, use, stock] of rows) {
    await execute('INSERT INTO products (id, description, active_ingredients, therapeutic_uses, tax_type, current_price_usd) VALUES (?, ?, ?, ?, ?, 2)',
      [id, name, ingredient, use, 'exento']);
    if (stock > 0) {
      await execute("INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date, quantity_available) VALUES (?, ?, ?, 'A1', '2030-01-31', ?)",
        [`l-${id}`, id, BRANCH, stock]);
    }
  }
}

function withQueries(children: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(<QueryClientProvider client={client}>{children}</QueryClientProvider>);
}

test('the search\'s products in stock here, as cards or as a list kept in browser storage', async () => {
  await products();
  const onPick = vi.fn();
  const onLoaded = vi.fn();
  withQueries(<CatalogPanel search="ibupro" branchId={BRANCH} exchangeRate={500} onPickProduct={onPick} onProductsLoaded={onLoaded} />);
  const panel = await screen.findByRole('region', { name: 'Catálogo' });
  expect(within(panel).getByText('Catálogo · "ibupro"')).toBeTruthy();
  const cards = await within(panel).findAllByTestId('catalogo-tarjeta');
  expect(cards.map((c) => c.getAttribute('aria-label'))).toEqual(['Ibuprofeno 400 mg', 'Ibuprofeno 600 mg']);
  expect(within(cards[0]!).getByText('Stock 4').closest('[data-tone]')?.getAttribute('data-tone')).toBe('warning');
  expect(within(cards[1]!).getByText('Stock 12').closest('[data-tone]')?.getAttribute('data-tone')).toBe('success');
  expect(onLoaded).toHaveBeenCalled();
  fireEvent.keyDown(cards[1]!, { key: 'Enter' });
  expect(onPick).toHaveBeenCalledWith('p-ibu2');

  fireEvent.click(within(panel).getByRole('button', { name: 'Lista' }));
  expect(localStorage.getItem(CATALOG_VIEW_KEY)).toBe('list');
  expect(await within(panel).findAllByTestId('catalogo-fila')).toHaveLength(2);
  cleanup();
  withQueries(<CatalogPanel search="" branchId={BRANCH} exchangeRate={500} onPickProduct={onPick} />);
  expect(await screen.findByText('Catálogo · activos')).toBeTruthy();
  expect(await screen.findAllByTestId('catalogo-fila')).toHaveLength(3);
});

test('a card\'s promotion badge, struck list price and marks; a promotion of another branch shows nothing', async () => {
  await products();
  await execute("UPDATE products SET requires_recipe = 1 WHERE id = 'p-ibu'");
  const from = '2025-01-01T00:00:00Z';
  await upsertLocalPromotions([
    { id: 'semana', name: 'Semana de la salud', type: 'percentage', value: 10, effectiveFrom: from,
      scopes: [{ id: 's-1', scopeType: 'product', scopeId: 'p-ibu' }] },
    { id: 'otra', name: 'Otra sucursal', type: 'percentage', value: 50, effectiveFrom: from,
      scopes: [{ id: 's-2', scopeType: 'product', scopeId: 'p-ibu2' }, { id: 's-3', scopeType: 'branch', scopeId: 'b-2' }] },
  ]);
  withQueries(<CatalogPanel search="ibupro" branchId={BRANCH} exchangeRate={500} onPickProduct={vi.fn()} />);
  const [discounted, plain] = await screen.findAllByTestId('catalogo-tarjeta');
  expect((await within(discounted!).findByTestId('catalogo-promo')).textContent).toBe('Semana de la salud · −10%');
  for (const text of ['Bs. 1.000,00', 'Bs. 900,00', '$1.80', 'REQUIERE RÉCIPE']) expect(within(discounted!).getByText(text)).toBeTruthy();
  expect(within(plain!).queryByTestId('catalogo-promo')).toBeNull();
  expect(within(plain!).getByText('Bs. 1.000,00')).toBeTruthy();
  expect(within(plain!).getByText('$2.00')).toBeTruthy();

  fireEvent.click(screen.getByRole('button', { name: 'Lista' }));
  const rows = await screen.findAllByTestId('catalogo-fila');
  expect(within(rows[0]!).getByTestId('catalogo-promo').textContent).toBe('−10% OFF');
  expect(within(rows[1]!).queryByTestId('catalogo-promo')).toBeNull();
});

test('nothing to show names the search; "Alternativas" lists the same ingredient before the same action', async () => {
  await products();
  withQueries(<CatalogPanel search="zzzz" branchId={BRANCH} exchangeRate={500} onPickProduct={vi.fn()} />);
  expect(await screen.findByText('No se encontraron productos para "zzzz".')).toBeTruthy();
  cleanup();

  const onPick = vi.fn();
  withQueries(<CatalogPanel search="ibuprofeno 400" branchId={BRANCH} exchangeRate={500} onPickProduct={onPick} />);
  const card = await screen.findByRole('button', { name: 'Ibuprofeno 400 mg' });
  fireEvent.click(within(card).getByRole('button', { name: 'Alternativas' }));
  const dialog = await screen.findByRole('dialog', { name: /Alternativas/ });
  expect(within(dialog).getByText('para Ibuprofeno 400 mg · Ibuprofeno')).toBeTruthy();
  await within(dialog).findByText('Mismo principio activo');
  const rows = within(dialog).getAllByRole('button');
  const listed = rows.filter((r) => r.textContent?.includes('Stock'));
  expect(listed.map((r) => r.textContent)).toEqual([
    expect.stringContaining('Ibuprofeno 600 mg'), expect.stringContaining('Acetaminofén 500 mg'),
  ]);
  expect(listed[0]!.textContent).toContain('Mismo principio activo');
  expect(listed[1]!.textContent).toContain('Misma acción');
  expect(listed[0]!.textContent).toContain('Bs. 1.000,00');
  fireEvent.click(listed[1]!);
  expect(onPick).toHaveBeenCalledWith('p-ace');
});

test.each([
  [3, 'Stock 3', 'warning'], [9, 'Stock 9', 'warning'], [10, 'Stock 10', 'success'], [1_000_000, 'Servicio', 'default'],
])('stock %i reads %s', (stock, label, tone) => expect(stockChipOf(stock)).toEqual({ label, tone }));

test('lots of a product to offer: month and year, none for the 2099 placeholder', () => {
  expect(lotsText([{ lote: 'A1', vence: '2027-03-28' }, { lote: 'B2', vence: '2099-12-31' }])).toBe('Lote A1 (vence 03/2027) · Lote B2');
});

test('"Para ofrecer (<n>)" hides and shows, and stays hidden', async () => {
  await products();
  // The back end cannot be reached here: the branch's list kept in browser storage stands.
  localStorage.setItem(`pos.potenciados.${BRANCH}`, JSON.stringify([{ productId: 'p-ace' }, { productId: 'p-ibu' }, { productId: 'p-ibu0' }]));
  const onPick = vi.fn();
  withQueries(<OfferStrip branchId={BRANCH} exchangeRate={500} onPick={onPick} />);
  expect(await screen.findByText('Para ofrecer (2)')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: /Acetaminofén 500 mg/ }));
  expect(onPick).toHaveBeenCalledWith('p-ace');
  expect(screen.getByRole('button', { name: /Acetaminofén/ }).textContent).toContain('Bs. 1.000,00 · $2.00 · Hay 30');
  fireEvent.click(screen.getByRole('button', { name: 'Ocultar' }));
  expect(localStorage.getItem(OFFER_HIDDEN_KEY)).toBe('1');
  expect(screen.queryByRole('button', { name: /Acetaminofén/ })).toBeNull();
  cleanup();
  withQueries(<OfferStrip branchId={BRANCH} exchangeRate={500} onPick={onPick} />);
  fireEvent.click(await screen.findByRole('button', { name: 'Mostrar' }));
  await waitFor(() => expect(screen.getByRole('button', { name: /Acetaminofén/ })).toBeTruthy());
  expect(localStorage.getItem(OFFER_HIDDEN_KEY)).toBeNull();
});
