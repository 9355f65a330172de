// Giving a card charge back to the card in a return: the sale's charges as the return
// screens see them, and whether a void may stand for (part of) the refund. Pure but for
// the one read of the sale's charges.
import { listSaleTerminalCharges } from '../local-db/card-journal';
import type { CardType } from '../providers/types';
import { voidCardType } from './card-charge';

export interface SaleTerminalCharge {
  id: string;
  provider: string;
  amountBs: number;
  /** The card type the void is asked with. */
  cardType: CardType;
  reference: string | null;
  batch: string | null;
  /** A close with this provider and batch number is recorded as done: the terminal can no longer void it. */
  batchClosed: boolean;
  cardBrand: string | null;
  cardLast4: string | null;
  methodCode: string | null;
  /** The journal's state ("approved", "settled", "voided"…). */
  status?: string;
  /** Voided for a return that has not been registered yet. */
  awaitingReturn?: boolean;
}

export async function saleTerminalCharges(clientUuid: string | null, provisionalNumber: string | null): Promise<SaleTerminalCharge[]> {
  const rows = await listSaleTerminalCharges(clientUuid, provisionalNumber);
  return rows.map((r) => ({
    id: r.id, provider: r.provider, amountBs: r.amount_bs, cardType: voidCardType(r), reference: r.reference, batch: r.batch,
    batchClosed: r.batch_closed === 1, cardBrand: r.card_brand, cardLast4: r.card_last4, methodCode: r.method_code,
    status: r.status, awaitingReturn: r.awaiting_return === 1,
  }));
}

export const NO_OPERATION_NUMBER = 'Este cobro no tiene número de operación, así que no hay a cuál transacción pedirle la anulación.';
export const NO_RATE_FOR_VOID = 'Sin tasa vigente no se puede calcular cuánto cubre esta anulación.';
export const VOID_TOO_MUCH =
  'La anulación devuelve el cobro completo y eso es más de lo que falta reintegrar. Use otra vía por el monto que corresponde.';
export const batchClosedText = (batch: string | null) =>
  `El lote ${batch ?? ''} ya se cerró: el equipo no puede anularlo. La devolución del dinero se gestiona con el banco.`.replace('  ', ' ');

/** The charge's bolivars at the rate, to the cent; 0 without a rate. */
export function chargeUsdValue(charge: Pick<SaleTerminalCharge, 'amountBs'>, rate: number): number {
  if (!(rate > 0)) return 0;
  return Math.round((charge.amountBs / rate) * 100) / 100;
}

export type VoidVerdict = { ok: true } | { ok: false; reason: string };

/** First failing rule wins. A void always gives back the whole charge, so it may not pass what is still owed. */
export function canVoidCharge(charge: SaleTerminalCharge, pendingUsd: number, rate: number): VoidVerdict {
  if (!charge.reference) return { ok: false, reason: NO_OPERATION_NUMBER };
  if (charge.batchClosed) return { ok: false, reason: batchClosedText(charge.batch) };
  if (!(rate > 0)) return { ok: false, reason: NO_RATE_FOR_VOID };
  // In whole cents: 19.99 + 0.01 in floating point is a hair under 20.
  if (Math.round(chargeUsdValue(charge, rate) * 100) > Math.round(pendingUsd * 100) + 1) return { ok: false, reason: VOID_TOO_MUCH };
  return { ok: true };
}

export const anyChargeNotVoidable = (charges: readonly SaleTerminalCharge[], pendingUsd: number, rate: number): boolean =>
  charges.some((c) => !canVoidCharge(c, pendingUsd, rate).ok);
