// The checkout's stops before anything is processed: an unpaid cart, no customer, no open
// shift, no rate, and prices above the regulated maximum. Each stop leaves the sale as it
// was. Pure: the catalogue's maximum prices are read by the caller.
import { roundCents } from '../model/money';
import type { CartLine } from './cart-state';

export interface CheckoutNotice {
  text: string;
  tone: 'success' | 'info' | 'warning' | 'error';
  durationMs?: number;
  closeButton?: true;
  /** One toast per id: a newer one replaces it. */
  id?: string;
}

export interface StopFacts {
  isPayable: boolean;
  hasCustomer: boolean;
  terminalId: string | null;
  cashSessionId: string | null;
  branchId: string | null;
  rate: number | null;
}

export type EarlyStop = CheckoutNotice & { focusSearch?: true };

/** The first reason the sale may not be charged now, in the order the cashier fixes them. */
export function earlyStop(f: StopFacts): EarlyStop | null {
  if (!f.isPayable) return { tone: 'error', text: 'Complete el pago para facturar.' };
  if (!f.hasCustomer) {
    return { tone: 'error', text: 'Seleccione el cliente antes de facturar. Búsquelo por cédula en el buscador.', durationMs: 6_000, focusSearch: true };
  }
  if (!f.terminalId || !f.cashSessionId || !f.branchId) return { tone: 'error', text: 'No hay sesión de caja abierta.' };
  if (!(typeof f.rate === 'number' && f.rate > 0)) {
    return { tone: 'error', text: 'No hay tasa USD/Bs vigente. Espere a que cargue antes de facturar.' };
  }
  return null;
}

export interface PmvpBreach {
  nombre: string;
  cobradoUsd: number;
  maximoUsd: number;
  pmvpUsd: number;
}

/** Lines charged above PMVP × (1 + VAT): the unit price after discount, to the cent, against the maximum. */
export function pmvpBreaches(lines: readonly CartLine[], pmvp: ReadonlyMap<string, number>): PmvpBreach[] {
  const breaches: PmvpBreach[] = [];
  for (const line of lines) {
    const pmvpUsd = pmvp.get(line.productId);
    if (!(line.quantity > 0) || pmvpUsd === undefined) continue;
    const cobradoUsd = roundCents(line.unitPrice * (1 - line.discount));
    const maximoUsd = Math.round(pmvpUsd * (1 + Math.max(0, line.vatRate)) * 10_000) / 10_000;
    if (cobradoUsd - maximoUsd > 1e-9) breaches.push({ nombre: line.name, cobradoUsd, maximoUsd, pmvpUsd });
  }
  return breaches;
}

/** es-VE with 2 to 4 decimals: 11,60 and 11,6025. */
function amount(value: number): string {
  const fixed = value.toFixed(4).replace(/0{1,2}$/, '');
  const [whole = '0', decimals = '00'] = fixed.split('.');
  return `${whole.replace(/\B(?=(\d{3})+(?!\d))/g, '.')},${decimals}`;
}

export function pmvpStop(breaches: readonly PmvpBreach[]): CheckoutNotice {
  const each = breaches.map((b) => `«${b.nombre}» a $ ${amount(b.cobradoUsd)}, y con el IVA se puede hasta $ ${amount(b.maximoUsd)}`);
  return {
    tone: 'error',
    durationMs: 15_000,
    closeButton: true,
    text: `No se puede cobrar por encima del precio máximo de venta al público (Ley Orgánica de Precios Justos, art. 49): ${each.join('; ')}. Pida que se ajuste el precio.`,
  };
}
