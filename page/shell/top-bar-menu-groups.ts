// The top bar's menus: the groups, their items with the enabling rules of the till's
// shift and devices, and which groups fold into "Más" at each width. Pure: the top bar
// hands in the state and the actions; a screen draws what comes out.

export interface MenuItem {
  label: string;
  /** Second line. */
  hint?: string;
  icon: string;
  /** Palette name for the icon. */
  color?: 'primary' | 'secondary' | 'info' | 'success' | 'warning' | 'error';
  disabled?: boolean;
  disabledHint?: string;
  /** A divider above it. */
  separarArriba?: boolean;
  /** Group title, in the overflow menu. */
  seccion?: string;
  onClick: () => void;
}

export interface MenuGroup {
  key: string;
  label: string;
  icon: string;
  items: MenuItem[];
  /** A plain button that runs its only item. */
  directo?: boolean;
  disabled?: boolean;
  disabledHint?: string;
}

/** What each entry opens; the top bar supplies them, later screens wire their own. */
export interface MenuActions {
  nuevaCotizacion: () => void;
  cargarCotizacion: () => void;
  ventasPorFacturar: () => void;
  cobrarDeuda: () => void;
  movimientoDeEfectivo: () => void;
  reporteX: () => void;
  cierreDeLote: () => void;
  cobrosSinRespaldo: () => void;
  cerrarCaja: () => void;
  reimprimirFactura: () => void;
  notasFiscalesPendientes: () => void;
  notaDeDebito: () => void;
  cierreZ: () => void;
  reservas: () => void;
  atajos: () => void;
}

export interface MenuState {
  /** The till has an open shift. */
  turnoAbierto: boolean;
  /** The fiscal printer is enabled on this till. */
  fiscalHabilitada: boolean;
  /** A pin-pad provider, or a card-terminal method without a driver. */
  puntoDeVenta: boolean;
}

export const ABRA_LA_CAJA = 'Abra la caja primero.';
export const RESERVAS_HINT = 'Reservas apartadas en esta sucursal';

const needsShift = (open: boolean, hint: string | undefined, closedHint: string) =>
  open ? { hint } : { hint, disabled: true, disabledHint: closedHint };

export function buildMenuGroups(state: MenuState, act: MenuActions): MenuGroup[] {
  const open = state.turnoAbierto;
  const documentos: MenuGroup = {
    key: 'documentos',
    label: 'Documentos',
    icon: 'solar:file-text-bold',
    items: [
      { label: 'Nueva cotización', hint: 'Presupuesto en divisas', icon: 'solar:file-text-bold', color: 'primary', onClick: act.nuevaCotizacion },
      { label: 'Cargar cotización', hint: 'Pasarla al carrito', icon: 'solar:file-check-bold-duotone', color: 'info', onClick: act.cargarCotizacion },
      ...(state.fiscalHabilitada
        ? [{
            label: 'Ventas por facturar',
            hint: 'Pendientes de emisión de documento fiscal',
            icon: 'solar:file-corrupted-bold-duotone',
            color: 'warning' as const,
            separarArriba: true,
            onClick: act.ventasPorFacturar,
          }]
        : []),
    ],
  };
  const caja: MenuGroup = {
    key: 'caja',
    label: 'Caja',
    icon: 'solar:wad-of-money-bold',
    items: [
      { label: 'Cobrar deuda de un cliente', icon: 'solar:wad-of-money-bold', color: 'success', ...needsShift(open, undefined, ABRA_LA_CAJA), onClick: act.cobrarDeuda },
      {
        label: 'Carga / retiro de efectivo',
        icon: 'solar:inbox-in-bold',
        color: 'info',
        ...needsShift(open, 'Requiere supervisor', ABRA_LA_CAJA),
        onClick: act.movimientoDeEfectivo,
      },
      {
        label: 'Reporte X',
        icon: 'solar:import-bold',
        color: 'secondary',
        separarArriba: true,
        ...needsShift(open, 'Arqueo parcial · requiere supervisor', ABRA_LA_CAJA),
        onClick: act.reporteX,
      },
      ...(state.puntoDeVenta
        ? [{ label: 'Cierre de lote del punto de venta', icon: 'solar:smartphone-2-bold', color: 'info' as const, onClick: act.cierreDeLote }]
        : []),
      // At any time, shift or not: a charge without its sale may come from an earlier day.
      {
        label: 'Cobros con tarjeta sin respaldo',
        hint: 'Cobrados o sin respuesta, sin venta',
        icon: 'solar:danger-triangle-bold',
        color: 'warning',
        onClick: act.cobrosSinRespaldo,
      },
      {
        label: 'Cerrar caja',
        icon: 'solar:inbox-bold',
        color: 'error',
        separarArriba: true,
        ...needsShift(open, 'Arqueo del turno', 'No hay caja abierta.'),
        onClick: act.cerrarCaja,
      },
    ],
  };
  const fiscal: MenuGroup = {
    key: 'fiscal',
    label: 'Fiscal',
    icon: 'solar:bill-list-bold-duotone',
    items: [
      { label: 'Reimprimir factura', hint: 'Copia de la memoria fiscal · requiere supervisor', icon: 'solar:copy-bold', color: 'primary', onClick: act.reimprimirFactura },
      { label: 'Notas fiscales pendientes', icon: 'solar:notes-bold-duotone', color: 'warning', onClick: act.notasFiscalesPendientes },
      {
        label: 'Nota de débito',
        icon: 'solar:bill-list-bold-duotone',
        color: 'info',
        ...needsShift(open, 'Cargo sobre una factura · PIN de supervisor', 'Abra la caja: la nota de débito cobra, y ese cobro necesita sesión.'),
        onClick: act.notaDeDebito,
      },
      {
        label: 'Cierre fiscal del día (Z)',
        hint: 'Obligatorio por ley una vez al día',
        icon: 'solar:lock-password-outline',
        color: 'error',
        separarArriba: true,
        onClick: act.cierreZ,
      },
    ],
  };
  const reservas: MenuGroup = {
    key: 'reservas',
    label: 'Reservas',
    icon: 'solar:box-minimalistic-bold',
    directo: true,
    ...(open ? {} : { disabled: true, disabledHint: `${RESERVAS_HINT} — requiere la caja abierta` }),
    items: [{ label: 'Reservas apartadas', hint: 'Apartados de otras sucursales en esta', icon: 'solar:box-minimalistic-bold', color: 'primary', onClick: act.reservas }],
  };
  const atajos: MenuGroup = {
    key: 'atajos',
    label: 'Atajos',
    icon: 'solar:notebook-bold-duotone',
    directo: true,
    items: [{ label: 'Atajos de teclado', hint: 'También con F1', icon: 'solar:notebook-bold-duotone', color: 'secondary', onClick: act.atajos }],
  };
  return [documentos, caja, ...(state.fiscalHabilitada ? [fiscal] : []), reservas, atajos];
}

/** How many trailing groups fold into "Más": three below the medium width, two below 1440 px. */
export function foldedCount(width: 'narrow' | 'medium' | 'wide'): number {
  return width === 'narrow' ? 3 : width === 'medium' ? 2 : 0;
}

/** The groups shown as buttons, and the items of "Más" with their group's title once, dividers between groups. */
export function splitForOverflow(groups: readonly MenuGroup[], folded: number): { shown: MenuGroup[]; more: MenuItem[] } {
  const cut = Math.max(0, groups.length - folded);
  const more = groups.slice(cut).flatMap((group, g) =>
    group.items.map((item, i) => {
      const disabled = item.disabled || group.disabled;
      return {
        ...item,
        ...(disabled ? { disabled: true, disabledHint: item.disabledHint ?? group.disabledHint } : {}),
        seccion: i === 0 ? group.label : undefined,
        separarArriba: i === 0 ? g > 0 : item.separarArriba,
      };
    }),
  );
  return { shown: groups.slice(0, cut), more };
}
