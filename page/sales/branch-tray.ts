// The branch tray's rules, pure: why a parked sale may not be left, the body a till
// leaves, the parked sale made of a taken or returned one, the seen list and what one
// tray answer asks this till to do. The hook is in use-branch-tray.ts.
import { z } from 'zod';
import { formatUsd } from '../model/formats';
import type { CartLine, SuspendedTicket, SuspendedTicketContext } from './cart-state';
import { parkedAgeMinutes, parkedItemCount, parkedPaidUsd, parkedTotalUsd } from './parked-sales';
import type { ReturnedSale, TakenSale, TraySale, TraySaleBody, TrayView } from './tray-api';

/** The local mark holding the ids of tray sales this till already loaded, newest first. */
export const SEEN_MARK = 'bandeja-vistas';
export const SEEN_LIMIT = 200;
export const NOTE_MAX = 300;

export const TRAY_OFFLINE = 'Sin conexión con el servidor: pasar una venta a otra caja necesita red. La venta sigue parqueada en esta caja.';
export const TAKE_OFFLINE = 'Sin conexión con el servidor: no se pudo tomar la venta. Sigue en la bandeja.';
export const TAKEN_EMPTY = 'La venta llegó sin productos: no hay nada que cargar.';
export const OTHER_TILL_SALE = 'Venta de otra caja';

export const leftText = (ref: string) => `La venta ${ref} quedó en espera para otra caja de esta sucursal.`;
export const returnedText = (ref: string) => `Volvió a esta caja la venta ${ref}: ninguna otra caja la tomó.`;

export function takenText(entry: Pick<TakenSale, 'caja' | 'dejadaPor'>): string {
  const who = entry.dejadaPor ? ` (la dejó ${entry.dejadaPor})` : '';
  return `Venta tomada de ${entry.caja || 'otra caja'}${who}. Se cobra en esta caja.`;
}

export type LeaveReason = { text: string; severity: 'warning' | 'info' };

/** Why this parked sale cannot go to the tray now, or null. Payments come first: they stay wrong online too. */
export function leaveReason(ticket: Pick<SuspendedTicket, 'payments'>, online: boolean): LeaveReason | null {
  const paid = parkedPaidUsd(ticket);
  if (paid > 0) {
    return {
      severity: online ? 'warning' : 'info',
      text: `Tiene ${formatUsd(paid)} cobrados. Para pasarla a otra caja, recupérela y quite o anule esos pagos: si no, el cobro quedaría en esta caja y la factura en la otra, y ningún cierre cuadraría.`,
    };
  }
  return online ? null : { severity: 'info', text: TRAY_OFFLINE };
}

export function traySaleBody(
  ticket: SuspendedTicket, cashier: { cajeroId: string | null; cashierName: string | null }, note: string,
): TraySaleBody {
  const createdAt = new Date(ticket.createdAt).toISOString();
  const nota = note.trim().slice(0, NOTE_MAX);
  return {
    cajeroId: cashier.cajeroId,
    cashierName: cashier.cashierName,
    createdAt,
    customerDoc: ticket.customer?.doc ?? null,
    customerName: ticket.customer?.name ?? null,
    docRef: ticket.docRef,
    id: ticket.id,
    itemCount: parkedItemCount(ticket.lines),
    nota: nota === '' ? null : nota,
    totalUsd: parkedTotalUsd(ticket.lines),
    venta: {
      context: { ...(ticket.context ?? {}), volvioDeLaBandeja: null }, createdAt, customer: ticket.customer,
      docRef: ticket.docRef, lines: ticket.lines, payments: ticket.payments,
    },
  };
}

const timeOf = (...candidates: (string | null | undefined)[]): number => {
  for (const c of candidates) {
    const ms = c ? Date.parse(c) : Number.NaN;
    if (!Number.isNaN(ms)) return ms;
  }
  return Date.now();
};

/** The context a sale travels with; `keepIdentity` only for a sale that comes back to the till that made it. */
function contextOf(sale: TraySale | null | undefined, keepIdentity: boolean): SuspendedTicketContext {
  const { identidad, ...rest } = (sale?.context ?? {}) as SuspendedTicketContext & Record<string, unknown>;
  return keepIdentity && identidad ? { ...rest, identidad } : rest;
}

/**
 * A sale taken from the tray as a parked sale of this till, or the text that says why
 * not. It never carries the other till's client UUID or provisional number (nor its
 * payments): this till charges it under an identity of its own.
 */
export function ticketFromTaken(taken: TakenSale): SuspendedTicket | string {
  const sale = taken.venta;
  if (!sale || sale.lines.length === 0) return TAKEN_EMPTY;
  return {
    id: taken.id,
    docRef: sale.docRef || taken.referencia || OTHER_TILL_SALE,
    createdAt: timeOf(sale.createdAt, taken.dejadaAt),
    customer: (sale.customer ?? null) as SuspendedTicket['customer'],
    lines: sale.lines as unknown as CartLine[],
    payments: [],
    context: { ...contextOf(sale, false), volvioDeLaBandeja: null },
  };
}

/** A sale nobody took, back among this till's parked sales; null when it carries no lines. */
export function ticketFromReturned(returned: ReturnedSale): SuspendedTicket | null {
  const sale = returned.venta;
  if (!sale || sale.lines.length === 0) return null;
  return {
    id: returned.id,
    docRef: sale.docRef || returned.referencia || OTHER_TILL_SALE,
    createdAt: timeOf(sale.createdAt, returned.parqueadaAt),
    customer: (sale.customer ?? null) as SuspendedTicket['customer'],
    lines: sale.lines as unknown as CartLine[],
    payments: [],
    context: {
      ...contextOf(sale, true),
      volvioDeLaBandeja: { at: returned.vencidaAt || new Date().toISOString(), nota: returned.nota ?? '' },
    },
  };
}

/** The mark "bandeja-vistas" as stored: a list of sale ids; anything else in it is ignored. */
const SeenListSchema = z.array(z.unknown()).transform((ids) => ids.filter((id): id is string => typeof id === 'string'));

/** The stored seen list; anything unreadable is an empty list. */
export function readSeenList(text: string | null): string[] {
  if (!text) return [];
  try {
    const parsed = SeenListSchema.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data.slice(0, SEEN_LIMIT) : [];
  } catch {
    return [];
  }
}

export const seenWith = (list: readonly string[], id: string): string[] => [id, ...list.filter((x) => x !== id)].slice(0, SEEN_LIMIT);
export const seenWithout = (list: readonly string[], id: string): string[] => list.filter((x) => x !== id);

export interface TrayPlan {
  /** Left by this till and still parked here: the tray holds them now. */
  discard: string[];
  /** Came back and are new to this till. */
  add: { returned: ReturnedSale; ticket: SuspendedTicket }[];
  /** Every returned sale, acknowledged with "recoger" (also those already seen). */
  acknowledge: string[];
}

export function planTrayAnswer(view: TrayView, parkedIds: ReadonlySet<string>, seen: readonly string[]): TrayPlan {
  const seenSet = new Set(seen);
  const add: TrayPlan['add'] = [];
  for (const returned of view.devueltas) {
    if (parkedIds.has(returned.id) || seenSet.has(returned.id)) continue;
    const ticket = ticketFromReturned(returned);
    if (ticket) add.push({ returned, ticket });
  }
  return {
    discard: view.dejadasPorEstaCaja.filter((id) => parkedIds.has(id)),
    add,
    acknowledge: view.devueltas.map((r) => r.id),
  };
}

/** Taken by this till and never loaded into its cart. */
export const takenNotLoaded = (view: TrayView | undefined, seen: readonly string[]): string[] =>
  (view?.tomadasPorEstaCaja ?? []).filter((id) => !seen.includes(id));

/** "recién", "hace 5 min", "hace 2 h", then days when `withDays`. */
export function ageText(createdAt: number, now: number, withDays = true): string {
  const minutes = parkedAgeMinutes(createdAt, now);
  if (minutes < 1) return 'recién';
  if (minutes < 60) return `hace ${minutes} min`;
  if (minutes < 1440 || !withDays) return `hace ${Math.floor(minutes / 60)} h`;
  return `hace ${Math.floor(minutes / 1440)} día(s)`;
}

const AUTH_LABELS: Record<string, string> = {
  cantidad: 'Cantidad forzada', controlado: 'Controlado', cotizacion: 'Precio de cotización', descuento: 'Descuento',
};

/** One authorisation the sale travels with, in one line. */
export function authorizationText(a: { tipo: string; detalle?: string | null; producto?: string | null; autorizadoPor?: string | null; cuando?: string | null }): string {
  const parts = [[AUTH_LABELS[a.tipo] ?? a.tipo, a.detalle].filter(Boolean).join(' ')];
  if (a.producto) parts.push(a.producto);
  const at = a.cuando && !Number.isNaN(Date.parse(a.cuando))
    ? ` a las ${new Date(a.cuando).toLocaleTimeString('es-VE', { hour: '2-digit', minute: '2-digit', hour12: false, timeZone: 'America/Caracas' })}`
    : '';
  parts.push(`${a.autorizadoPor ? `autorizó ${a.autorizadoPor}` : 'autorizado con PIN'}${at}`);
  return parts.join(' · ');
}
