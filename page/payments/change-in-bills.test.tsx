// @vitest-environment jsdom
// The change block as the cashier uses it: bills from the drawer, the rest and its
// reference, the summary, and the warnings when the drawer should not hold that much.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import type { BillCounts } from '../cash/denominations';
import { changePlanReady, type ChangeComposer } from './change-plan';
import { ChangeInBills } from './change-in-bills';
import { useChangeComposer, type ChangeComposerInput } from './use-change-composer';

afterEach(cleanup);

let latest: ChangeComposer | null = null;

function Harness(props: Partial<ChangeComposerInput>) {
  const composer = useChangeComposer({
    changeUsd: 7.37, rate: 40, policy: { policy: 'store', minBs: 1 }, usdStock: { 5: 2, 1: 1 }, availableUsd: 50, availableBs: 500,
    hasCustomer: true, metodosActivos: [], ...props,
  });
  latest = composer;
  return <ChangeInBills {...composer} />;
}

const block = () => screen.getByRole('region', { name: 'Vuelto a entregar' });

describe('ChangeInBills', () => {
  test('bills up to the largest reachable change, then the rest in bolivars with the rounding', () => {
    render(<Harness />);
    expect(within(block()).getByText('Bs. 294,80 · $7,37')).toBeTruthy();
    // The drawer holds 5+5+1: the largest change is $6; $10 and larger are not offered.
    expect(screen.queryByRole('button', { name: '+$10' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Máx $6' }));
    expect(screen.getByText((_, el) => el?.textContent === 'Vuelto en $ (billetes): $6,00')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Máx $6' })).toBeNull();
    expect((screen.getByRole('button', { name: '+$1' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('El resto ($1,37) en:')).toBeTruthy();
    // 294.80 - 6 x 40 = 54.80: the store keeps the 0.80.
    expect(screen.getByText((_, el) => el?.tagName === 'P' && el.textContent === 'Entregar: $6,00 en efectivo + Bs. 54,00 en Bs')).toBeTruthy();
    expect(screen.getByText('Redondeo: Bs. 0,80 a favor de la tienda')).toBeTruthy();
  });

  test('a transfer rest asks its reference and holds the sale until it is typed', () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Transferencia' }));
    expect(screen.getByText('Cargue la referencia de la transferencia.')).toBeTruthy();
    expect(changePlanReady(latest!)).toBe(false);
    fireEvent.change(screen.getByRole('textbox', { name: 'Referencia de la operación' }), { target: { value: '99887766' } });
    expect(changePlanReady(latest!)).toBe(true);
    expect(screen.getByText((_, el) => el?.tagName === 'P' && el.textContent === 'Entregar: Bs. 294,80 por Transferencia')).toBeTruthy();
  });

  test('rest methods follow the active methods; store credit needs a registered customer', () => {
    render(<Harness metodosActivos={['EFECTIVO_BS', 'CREDITO_FAVOR', 'TRANSFERENCIA']} hasCustomer={false} />);
    const group = screen.getByRole('group', { name: 'Entregar en:' });
    expect(within(group).getAllByRole('button').map((b) => [b.textContent, (b as HTMLButtonElement).disabled])).toEqual([
      ['Efectivo Bs', false], ['Transferencia', false], ['Crédito a favor', true],
    ]);
  });

  test.each<{ name: string; input: Partial<ChangeComposerInput>; click?: string; warning: RegExp | null }>([
    { name: 'dollars the system does not know in the drawer', input: { availableUsd: 4 }, click: 'Máx $6',
      warning: /^No hay tantos dólares en caja \(disponible \$4,00\)\.$/ },
    { name: 'bolivars beyond the drawer, bills could go instead', input: { availableBs: 100 },
      warning: /^El sistema tiene Bs\. 100,00 y usted va a entregar Bs\. 294,00\. .* faltante de Bs\. 194,00\. También puede dar parte en billetes de \$ o por Pago Móvil\.$/ },
    { name: 'bolivars beyond the drawer with only 2-dollar bills', input: { availableBs: 100, usdStock: { 2: 5 } },
      warning: /faltante de Bs\. 194,00\. No hay billetes de \$ con los que cubrirlo: la alternativa es Pago Móvil, transferencia o crédito a favor\.$/ },
    { name: 'everything within the drawer', input: {}, warning: null },
  ])('warning: $name', ({ input, click, warning }) => {
    render(<Harness {...input} />);
    if (click) fireEvent.click(screen.getByRole('button', { name: click }));
    const alerts = screen.queryAllByRole('alert').map((a) => a.textContent ?? '');
    if (warning === null) expect(alerts).toEqual([]);
    else expect(alerts.some((t) => warning.test(t))).toBe(true);
  });

  test('a drawer holding only 2-dollar bills offers no dollar change', () => {
    render(<Harness usdStock={{ 2: 10 } as BillCounts} />);
    expect(screen.queryByText(/Vuelto en \$/)).toBeNull();
    expect(screen.queryByRole('button', { name: /^\+\$/ })).toBeNull();
    expect(screen.getByText('Entregar en:')).toBeTruthy();
  });

  test('bills chosen for a larger change start over when the change shrinks', () => {
    const { rerender } = render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Máx $6' }));
    rerender(<Harness changeUsd={3.5} />);
    expect(screen.getByText((_, el) => el?.textContent === 'Vuelto en $ (billetes): $0,00')).toBeTruthy();
    expect(latest!.usdBills).toEqual({});
  });

  test('nothing shows for a change of a cent', () => {
    const { container } = render(<Harness changeUsd={0.01} />);
    expect(container.textContent).toBe('');
  });
});
