// The words and checks of reserving a product in another branch and of selling a
// reservation at the counter. Pure.

export interface ReserveTarget {
  productId: string;
  productName: string;
  branch: { branchId: string; branchName: string; quantity: number };
}

export const RESERVE_NEEDS_CUSTOMER = 'La reserva requiere la cédula y el nombre del cliente.';
export const invalidQuantityText = (available: number) => `Cantidad inválida (disponible ${available}).`;
export const reservedText = (n: number, product: string, branch: string, name: string) =>
  `Reservadas ${n} u. de ${product} en ${branch} para ${name} (vence en 24 h).`;

/** The quantity typed, when it is a number above 0 and not above what the branch holds; else the refusal. */
export function reserveQuantity(text: string, available: number): { quantity: number } | { refusal: string } {
  const quantity = Number(text.trim().replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(quantity) || quantity <= 0 || quantity > available) {
    return { refusal: invalidQuantityText(available) };
  }
  return { quantity };
}

// ---- the reservations list ----

export const RESERVATIONS_OFFLINE = 'Las reservas se consultan en el servidor y ahora no hay conexión. No se puede saber si hay alguna apartada.';
export const NO_RESERVATIONS = 'No hay reservas activas para esta sucursal.';
export const RELEASED = 'Reserva liberada (stock devuelto a disponible).';
export const NO_SALES_SCREEN = 'Abra la pantalla de venta del POS para vender esta reserva.';
export const loadedText = (product: string | null | undefined, customer: string | null | undefined) =>
  `${product || 'Producto'} cargado al carrito para ${customer || 'el cliente'}. Proceda al cobro.`;

/** The row's line: "3 u. · Ana (V-1)". */
export function reservationLine(r: { quantity: number; customerName?: string | null; customerDoc?: string | null }): string {
  const who = [r.customerName?.trim(), r.customerDoc?.trim() ? `(${r.customerDoc.trim()})` : null].filter(Boolean).join(' ');
  return `${r.quantity} u.${who ? ` · ${who}` : ''}`;
}

/** The units a reservation puts in the cart: its quantity, 1 when absent. */
export const reservedUnits = (quantity: number | null | undefined): number => (quantity && quantity > 0 ? quantity : 1);

/** The reservation the cart sells: the first line that carries one names it. */
export const reservationIdOf = (lines: readonly { reservationId?: string }[]): string | null =>
  lines.find((l) => l.reservationId)?.reservationId ?? null;
