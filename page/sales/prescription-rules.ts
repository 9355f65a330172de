// The counter's prescription rules, pure: which of a customer's prescriptions cover a
// request, the dialog's and the screen's texts, the PIN a new prescription asks, and
// when a change of customer took prescription lines with it.
import { formatDate } from '../model/formats';
import type { CounterPrescription, CounterPrescriptionItem } from './prescriptions';

/** A prescription item counts as covering within this many units. */
const COVER_EPSILON = 0.001;

export interface PrescriptionChoice {
  prescription: CounterPrescription;
  item: CounterPrescriptionItem;
  remaining: number;
}

export const remainingOf = (item: Pick<CounterPrescriptionItem, 'quantityPrescribed' | 'quantityDispensed'>): number =>
  item.quantityPrescribed - item.quantityDispensed;

const expired = (p: CounterPrescription, now: Date) => p.expiresAt !== '' && Date.parse(p.expiresAt) <= now.getTime();

/**
 * The product's items with units left in prescriptions not expired: usable when they cover
 * the request, else insufficient; each list oldest issue first.
 */
export function splitPrescriptionChoices(
  prescriptions: readonly CounterPrescription[], productId: string, requested: number, now: Date = new Date(),
): { usable: PrescriptionChoice[]; insufficient: PrescriptionChoice[] } {
  const choices = prescriptions
    .filter((p) => !expired(p, now))
    .flatMap((prescription) => prescription.items
      .filter((item) => item.productId === productId && remainingOf(item) > 0)
      .map((item) => ({ prescription, item, remaining: remainingOf(item) })))
    .sort((a, b) => (a.prescription.issuedAt < b.prescription.issuedAt ? -1 : a.prescription.issuedAt > b.prescription.issuedAt ? 1 : 0));
  return {
    usable: choices.filter((c) => c.remaining + COVER_EPSILON >= requested),
    insufficient: choices.filter((c) => c.remaining + COVER_EPSILON < requested),
  };
}

export const NO_CUSTOMER_TEXT = 'Asocia un cliente registrado al ticket antes de dispensar este producto.';
export const CHOOSE_TEXT = 'Seleccione el récipe que cubre esta dispensación.';
export const INSUFFICIENT_HINT = 'Cancele y pida la cantidad que el récipe autoriza, o cargue el récipe nuevo que trajo el cliente.';
export const FORM_INTRO = 'Cargue los datos del récipe físico que trajo el cliente.';
export const PHOTO_NOTE = 'Tome foto del récipe físico y súbala después desde Récipes en el admin. Por ahora el récipe queda registrado sin imagen.';
export const CUSTOMER_CHANGED_TEXT = 'Se quitaron los productos con récipe: la récipe era del cliente anterior.';

export const dialogSubtitle = (product: string, requested: number) => `${product} · pedido de ${requested} unidad(es)`;
export const captureSubtitle = (customerName: string | null | undefined) => `Récipe que trajo ${customerName?.trim() || 'el paciente'}`;
export const insufficientText = (customer: string, product: string, requested: number) =>
  `${customer} tiene récipe para ${product}, pero no alcanza para ${requested} unidad(es).`;
export const noPrescriptionText = (customer: string, product: string) =>
  `${customer} no tiene récipes activos con stock pendiente para ${product}.`;

/** "Emitido 02/03/2026 · #R-100", without the number part when there is none. */
export function issuedText(p: Pick<CounterPrescription, 'issuedAt' | 'prescriptionNumber'>): string {
  const issued = `Emitido ${formatDate(p.issuedAt) || '—'}`;
  return p.prescriptionNumber ? `${issued} · #${p.prescriptionNumber}` : issued;
}

export const doctorText = (p: Pick<CounterPrescription, 'doctorName'>) => p.doctorName || 'Médico sin nombre';
export const pendingText = (remaining: number) => `${remaining} pendiente(s)`;
export const allowsText = (remaining: number) => `${remaining} autoriza(n)`;

/** The supervisor's PIN for a new prescription; a controlled drug dispensed asks both permissions at once. */
export function prescriptionPinRequest(product: string, isControlled: boolean, captureMode: boolean): {
  reason: string; requiredPermission: string; autorizaciones?: { permission: string; reason: string }[];
} {
  if (!isControlled || captureMode) return { reason: 'crear récipe médico', requiredPermission: 'prescriptions.manage' };
  return {
    reason: `crear el récipe y dispensar el controlado ${product}`,
    requiredPermission: 'prescriptions.manage',
    autorizaciones: [
      { permission: 'prescriptions.manage', reason: `crear el récipe médico de ${product}` },
      { permission: 'controlados.dispense', reason: `dispensar el controlado ${product}` },
    ],
  };
}

export const dispenseReason = (product: string) => `dispensar el controlado ${product}`;
export const capturedText = (count: number) => `Récipe registrado con ${count} medicamento${count > 1 ? 's' : ''}`;
export const CREATED_TEXT = 'Récipe registrado';
export const NOT_LINKED_TEXT = 'Récipe creado pero no se pudo asociar el item';
export const creationFailedText = (message: string) => `Error al crear récipe: ${message}`;

const countPart = (n: number, name: string) => (n > 1 ? `${n} × ${name}` : name);
export const dispensedText = (n: number, name: string, doctor: string) =>
  `${countPart(n, name)} dispensado (récipe Dr. ${doctor}, autorizado por el regente).`;
export const addedWithPrescriptionText = (n: number, name: string, doctor: string) =>
  `${countPart(n, name)} añadido al ticket (récipe Dr. ${doctor}).`;
export const notAddedText = (name: string) => `No se pudo agregar ${name}.`;

/** The cart as the change-of-customer check reads it. */
export interface CartSnapshot {
  customer: { doc: string } | null;
  lines: readonly { prescriptionItemId?: string }[];
  suspendedTickets: readonly unknown[];
}

/**
 * The document changed and prescription lines went with it. A posted, cleared or parked
 * sale (empty cart, no customer) and a parked sale put away or recovered (the parked list
 * changed) are not a change of customer: the cart holds no explicit signal for them.
 */
export function customerChangeDroppedPrescriptions(before: CartSnapshot, after: CartSnapshot): boolean {
  if ((before.customer?.doc ?? null) === (after.customer?.doc ?? null)) return false;
  const withRx = (s: CartSnapshot) => s.lines.filter((l) => l.prescriptionItemId).length;
  if (withRx(after) >= withRx(before)) return false;
  if (after.lines.length === 0 && after.customer === null) return false;
  return before.suspendedTickets.length === after.suspendedTickets.length;
}
