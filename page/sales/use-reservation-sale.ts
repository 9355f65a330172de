// Selling a reservation at the sales screen: while the screen is shown it takes the
// reservations handed over by «Reservas en esta sucursal», attaches the customer and adds the
// reserved units to the product's line (they count as stock although this branch's stock is
// spent). The line carries the reservation's id, so the sale posts it after a reload too;
// a parked sale also keeps it in its context.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { findLocalProductsByIds } from '../local-db/catalogue';
import { toCartProduct, type CartProduct } from './cart-product';
import { ensureCustomer, REACTIVATED_CUSTOMER_MESSAGE, type CartCustomer } from './customers-at-counter';
import { reservationIdOf, reservedUnits } from './reserve-rules';
import { registerReservationLoader, type Reservation } from './reservations';
import type { PickOptions } from './use-product-entry';
import type { Cart } from './use-cart';

export interface ReservationSaleOptions {
  cart: Cart;
  branchId: string | null;
  pick: (productId: string, fallback: CartProduct | null, options: PickOptions) => Promise<CartProduct | undefined>;
}

/** The customer the reservation names: found, reactivated or created; a bare new one when none comes back. */
async function customerOf(r: Reservation): Promise<CartCustomer | null> {
  const doc = r.customerDoc?.trim();
  if (!doc) return null;
  const name = r.customerName?.trim() || 'Cliente';
  try {
    const ensured = await ensureCustomer(doc, name);
    if (ensured?.reactivado) toast.info(REACTIVATED_CUSTOMER_MESSAGE, { duration: 6000 });
    if (ensured) return ensured;
  } catch (error) {
    console.warn('[reservas] no se pudo registrar al cliente de la reserva:', error instanceof Error ? error.message : error);
  }
  return { doc, name, type: 'Nuevo' };
}

export function useReservationSale(o: ReservationSaleOptions) {
  const latest = useRef(o);
  latest.current = o;
  // Kept apart from the lines only for a parked sale whose lines do not name their reservation.
  const [kept, setKept] = useState<string | null>(null);
  const keptRef = useRef<string | null>(null);
  const keep = useCallback((id: string | null) => {
    keptRef.current = id;
    setKept(id);
  }, []);
  const reservationId = useMemo(() => reservationIdOf(o.cart.lines) ?? kept, [o.cart.lines, kept]);

  useEffect(() => {
    registerReservationLoader((reservation) => {
      void (async () => {
        const { cart, branchId } = latest.current;
        const customer = await customerOf(reservation);
        if (customer) cart.attachCustomer(customer);
        const productId = reservation.productId;
        if (!productId) return;
        const rows = await findLocalProductsByIds([productId], branchId).catch(() => []);
        const product = rows[0] ? toCartProduct(rows[0]) : null;
        const units = reservedUnits(reservation.quantity);
        await latest.current.pick(productId, product, { quantity: units, apartadas: units, reservationId: reservation.id });
      })();
    });
    return () => registerReservationLoader(null);
  }, [keep]);

  return {
    reservationId,
    /** The id as of now, for the parked sale and the checkout. */
    current: useCallback(() => reservationIdOf(latest.current.cart.lines) ?? keptRef.current, []),
    forget: useCallback(() => keep(null), [keep]),
    restore: keep,
  };
}
