// The branch's reservations as the back end keeps them (goods set aside for a customer):
// listed, made in another branch, released; the hand-over of one to the sales screen; and
// the warning the counter gives when that customer is attached to a sale.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { findLocalProductNamesByIds } from '../local-db/catalogue';

const ReservationSchema = z.looseObject({
  id: z.string(),
  productId: z.string().nullish(),
  quantity: z.preprocess((v) => (typeof v === 'string' ? Number(v) : v), z.number().finite()).catch(0),
  customerName: z.string().nullish(),
  customerDoc: z.string().nullish(),
  expiresAt: z.string().nullish(),
  productName: z.string().nullish(),
});
export type Reservation = z.infer<typeof ReservationSchema>;

/** The branch's reservations with that status; an answer without a list is an empty list. */
export async function listReservations(branchId: string, status = 'active'): Promise<Reservation[]> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.reservations.root, { params: { branchId, status } });
  const raw = Array.isArray(data) ? data : (data as { data?: unknown } | null)?.data;
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((entry) => {
    const parsed = ReservationSchema.safeParse(entry);
    return parsed.success ? [parsed.data] : [];
  });
}

export interface ReservationRequest {
  productId: string;
  /** The branch that sets the units aside. */
  branchId: string;
  quantity: number;
  /** The branch the reservation is made from. */
  sourceBranchId: string | null;
  customerName: string;
  customerDoc: string;
}

/** Sets the units aside in the target branch; the back end's reservation (it refuses what the branch does not hold). */
export async function createReservation(request: ReservationRequest): Promise<Reservation> {
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.reservations.root, request);
  const parsed = ReservationSchema.safeParse(data);
  if (!parsed.success) throw new Error('El servidor respondió la reserva en un formato desconocido.');
  return parsed.data;
}

/** Releases the reservation: its units return to the branch's stock. */
export async function cancelReservation(id: string): Promise<void> {
  await apiClient.post(API_ENDPOINTS.reservations.cancel(id), {});
}

/** The sales screen's handler while it is shown: it takes a reservation into its cart. */
export type ReservationLoader = (reservation: Reservation) => void;

let reservationLoader: ReservationLoader | null = null;

/** The sales screen registers its handler when shown and clears it (null) when it leaves. */
export function registerReservationLoader(handler: ReservationLoader | null): void {
  reservationLoader = handler;
}

/** False when no sales screen is there to take it. */
export function loadReservationIntoCart(reservation: Reservation): boolean {
  if (!reservationLoader) return false;
  reservationLoader(reservation);
  return true;
}

/** Blanks, dots and hyphens out, upper case: "v-12.345.678" and "V12345678" are one document. */
export const comparableDocument = (doc: string | null | undefined) => (doc ?? '').replace(/[\s.-]/g, '').toUpperCase();

export function reservedGoodsText(
  reservations: readonly Reservation[], customer: { doc: string; name?: string | null }, productNames: Readonly<Record<string, string>> = {},
): string | null {
  const doc = comparableDocument(customer.doc);
  const mine = reservations.filter((r) => doc !== '' && comparableDocument(r.customerDoc) === doc);
  if (mine.length === 0) return null;
  const list = mine.map((r) => `${r.quantity} u. de ${(r.productId && productNames[r.productId]) || r.productName || 'un producto'}`).join(' · ');
  const who = customer.name?.trim() || 'Este cliente';
  return `${who} tiene mercancía apartada acá: ${list}. Véndala desde Reservas, en la barra, para que el apartado se cierre con la venta.`;
}

/** The warning for the customer, or null; never throws (a failure only logs). */
export async function reservedGoodsWarning(branchId: string, customer: { doc: string; name?: string | null }): Promise<string | null> {
  try {
    const reservations = await listReservations(branchId);
    const ids = reservations.filter((r) => comparableDocument(r.customerDoc) === comparableDocument(customer.doc))
      .flatMap((r) => (r.productId ? [r.productId] : []));
    const names = ids.length ? await findLocalProductNamesByIds(ids).catch(() => ({})) : {};
    return reservedGoodsText(reservations, customer, names);
  } catch (error) {
    console.info('[clientes] no se pudieron leer las reservas de la sucursal:', error instanceof Error ? error.message : error);
    return null;
  }
}
