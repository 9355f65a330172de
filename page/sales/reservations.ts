// The branch's reservations as the back end keeps them (goods set aside for a customer),
// and the warning the counter gives when that customer is attached to a sale.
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
