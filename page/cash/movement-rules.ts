// The arithmetic and texts of a cash deposit or payout, apart from the dialog: the
// signed amounts sent, what a payout may not take out of the drawer, and what the
// cashier is told once it is registered. No React, no I/O.
import { roundUsd4 } from '../model/money';
import { countOf, USD_DENOMS, type BillCounts } from './denominations';

export type MovementType = 'deposit' | 'payout';
export type MovementCurrency = 'bs' | 'usd';

export const MOTIVO_CORTO = 'Indique un motivo (mínimo 3 caracteres).';
export const SIN_TASA = 'No hay tasa USD/Bs viva; espere a que cargue.';
export const MOVIMIENTO_FALLIDO = 'No se pudo registrar el movimiento. ¿Hay conexión?';

const sign = (type: MovementType) => (type === 'deposit' ? 1 : -1);

/** Bolivars: the typed amount and its dollars at the rate (4 places); dollars: no bolivars. */
export function movementAmounts(type: MovementType, currency: MovementCurrency, amount: number, rate: number): { amountUsd: number; amountBs: number } {
  const s = sign(type);
  if (currency === 'usd') return { amountUsd: s * amount, amountBs: 0 };
  return { amountUsd: roundUsd4((s * amount) / rate), amountBs: s * amount };
}

/** A payout of bolivars above the expected bolivar cash (by more than 0.001) is refused. */
export function bolivarPayoutProblem(amountBs: number, expectedBs: number): string | null {
  return amountBs - expectedBs > 0.001 ? `No puede retirar más de lo que hay en bolívares (${expectedBs.toFixed(2)}).` : null;
}

/** Dollar bills asked for beyond the drawer's stock, by denomination: "falta $20." / "faltan $50, $20.". */
export function dollarPayoutProblem(counts: BillCounts, stock: BillCounts): string | null {
  const short = USD_DENOMS.filter((d) => countOf(counts, d) > countOf(stock, d));
  if (short.length === 0) return null;
  return `No hay esos billetes en la gaveta: falta${short.length > 1 ? 'n' : ''} ${short.map((d) => `$${d}`).join(', ')}.`;
}

export function reasonProblem(reason: string): string | null {
  return reason.trim().length >= 3 ? null : MOTIVO_CORTO;
}

/** The toast once registered: live, or queued for the next connection. */
export function movementToast(type: MovementType, numero: string, online: boolean): string {
  const word = type === 'deposit' ? 'Carga' : 'Retiro';
  return online ? `${word} de efectivo registrado (${numero}).` : `${word} encolado (${numero}) — se sube al reconectar.`;
}

/** The stock written for the cashier: "3×$20 · 1×$5", or "ningún billete". */
export function stockText(stock: BillCounts): string {
  const parts = USD_DENOMS.filter((d) => countOf(stock, d) > 0).map((d) => `${countOf(stock, d)}×$${d}`);
  return parts.length > 0 ? parts.join(' · ') : 'ningún billete';
}
