// @vitest-environment jsdom
// The top bar's menus as a cashier meets them: the shift's enabling rules with their
// hints, and the groups that fold into "Más" as the window narrows.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { buildMenuGroups, foldedCount, type MenuActions, type MenuState } from './top-bar-menu-groups';
import { TopBarMenus } from './top-bar-menus';

afterEach(cleanup);

const actions = (): MenuActions => ({
  nuevaCotizacion: vi.fn(), cargarCotizacion: vi.fn(), ventasPorFacturar: vi.fn(), cobrarDeuda: vi.fn(), movimientoDeEfectivo: vi.fn(),
  reporteX: vi.fn(), cierreDeLote: vi.fn(), cobrosSinRespaldo: vi.fn(), cerrarCaja: vi.fn(), reimprimirFactura: vi.fn(), notasFiscalesPendientes: vi.fn(),
  notaDeDebito: vi.fn(), cierreZ: vi.fn(), reservas: vi.fn(), atajos: vi.fn(),
});

const STATE: MenuState = { turnoAbierto: false, fiscalHabilitada: true, puntoDeVenta: false };

function drawn(state: Partial<MenuState> = {}, width: 'narrow' | 'medium' | 'wide' = 'wide', act = actions()) {
  render(<TopBarMenus groups={buildMenuGroups({ ...STATE, ...state }, act)} folded={foldedCount(width)} />);
  return act;
}

function openMenu(name: string) {
  fireEvent.click(screen.getByRole('button', { name }));
  return screen.getByRole('menu');
}

const item = (menu: HTMLElement, label: string) => within(menu).getByText(label).closest('li')!;

describe('without an open shift', () => {
  test.each([
    { menu: 'Caja', label: 'Cobrar deuda de un cliente', hint: 'Abra la caja primero.' },
    { menu: 'Caja', label: 'Carga / retiro de efectivo', hint: 'Abra la caja primero.' },
    { menu: 'Caja', label: 'Reporte X', hint: 'Abra la caja primero.' },
    { menu: 'Caja', label: 'Cerrar caja', hint: 'No hay caja abierta.' },
    { menu: 'Fiscal', label: 'Nota de débito', hint: 'Abra la caja: la nota de débito cobra, y ese cobro necesita sesión.' },
  ])('"$label" is disabled and reads "$hint"', ({ menu, label, hint }) => {
    drawn();
    const entry = item(openMenu(menu), label);
    expect(entry.getAttribute('aria-disabled')).toBe('true');
    expect(within(entry).getByText(hint)).toBeTruthy();
  });

  test('"Reservas" is a disabled button whose tooltip says it needs the till open', async () => {
    drawn();
    const button = screen.getByRole('button', { name: 'Reservas' });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    fireEvent.mouseOver(button.parentElement!);
    expect(await screen.findByRole('tooltip', { name: 'Reservas apartadas en esta sucursal — requiere la caja abierta' })).toBeTruthy();
  });

  test('entries that need no shift still run', () => {
    const act = drawn();
    fireEvent.click(item(openMenu('Fiscal'), 'Reimprimir factura'));
    expect(act.reimprimirFactura).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Atajos' }));
    expect(act.atajos).toHaveBeenCalledTimes(1);
    fireEvent.click(item(openMenu('Caja'), 'Cobros con tarjeta sin respaldo'));
    expect(act.cobrosSinRespaldo).toHaveBeenCalledTimes(1);
  });
});

test('with an open shift the Caja entries run and show their own hints', () => {
  const act = drawn({ turnoAbierto: true });
  const menu = openMenu('Caja');
  expect(within(item(menu, 'Carga / retiro de efectivo')).getByText('Requiere supervisor')).toBeTruthy();
  expect(within(item(menu, 'Cerrar caja')).getByText('Arqueo del turno')).toBeTruthy();
  fireEvent.click(item(menu, 'Cobrar deuda de un cliente'));
  expect(act.cobrarDeuda).toHaveBeenCalledTimes(1);
  expect((screen.getByRole('button', { name: 'Reservas' }) as HTMLButtonElement).disabled).toBe(false);
});

test.each([
  { name: 'fiscal enabled', state: {}, fiscalMenu: true, invoiceLater: true },
  { name: 'fiscal disabled', state: { fiscalHabilitada: false }, fiscalMenu: false, invoiceLater: false },
])('$name: the fiscal menu and "Ventas por facturar"', ({ state, fiscalMenu, invoiceLater }) => {
  drawn(state);
  expect(screen.queryByRole('button', { name: 'Fiscal' }) !== null).toBe(fiscalMenu);
  expect(within(openMenu('Documentos')).queryByText('Ventas por facturar') !== null).toBe(invoiceLater);
});

test('"Cierre de lote del punto de venta" only with a card terminal', () => {
  drawn({ puntoDeVenta: true });
  expect(within(openMenu('Caja')).getByText('Cierre de lote del punto de venta')).toBeTruthy();
  cleanup();
  drawn();
  expect(within(openMenu('Caja')).queryByText('Cierre de lote del punto de venta')).toBeNull();
});

describe('overflow', () => {
  test.each([
    { width: 'wide' as const, buttons: ['Documentos', 'Caja', 'Fiscal', 'Reservas', 'Atajos'], more: [] },
    { width: 'medium' as const, buttons: ['Documentos', 'Caja', 'Fiscal', 'Más'], more: ['Reservas', 'Atajos'] },
    { width: 'narrow' as const, buttons: ['Documentos', 'Caja', 'Más'], more: ['Fiscal', 'Reservas', 'Atajos'] },
  ])('$width: $more under "Más"', ({ width, buttons, more }) => {
    drawn({}, width);
    const nav = screen.getByRole('navigation', { name: 'Menús de la caja' });
    expect(within(nav).getAllByRole('button').map((b) => b.textContent)).toEqual(buttons);
    if (!more.length) return;
    const menu = openMenu('Más');
    // Each group's title once, above its first item.
    const titles = [...menu.querySelectorAll('.MuiListSubheader-root')].map((e) => e.textContent);
    expect(titles).toEqual(more);
  });

  test('under "Más", a folded direct group keeps its rule and runs its item', () => {
    const act = drawn({}, 'medium');
    const menu = openMenu('Más');
    const reservas = item(menu, 'Reservas apartadas');
    expect(reservas.getAttribute('aria-disabled')).toBe('true');
    expect(within(reservas).getByText('Reservas apartadas en esta sucursal — requiere la caja abierta')).toBeTruthy();
    fireEvent.click(item(menu, 'Atajos de teclado'));
    expect(act.atajos).toHaveBeenCalledTimes(1);
  });
});
