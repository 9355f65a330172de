// The opening screen's request, apart from the screen: the float bills found present plus
// the bills counted on top, the bolivars typed, and notes that say which float bills
// were missing. No React, no I/O.
import { addCounts, currencySymbol, denomsFor, sumDenoms, toDenominationList, type BillCounts } from './denominations';
import { presentFloatCounts, type FloatDecisions, type PreviousFloatBill } from './float-handover';
import type { OpenRequest } from './shift-operations';

export const BS_NEGATIVO = 'El monto en bolívares no puede ser negativo';
export const SIN_CAJERO = 'No hay cajero autenticado. Vuelva a iniciar sesión.';

export interface OpeningForm {
  terminalId: string;
  cashierUserId: string | null | undefined;
  float: readonly PreviousFloatBill[];
  decisions: FloatDecisions;
  /** «Qué pasó con los billetes que faltan». */
  floatNote: string;
  added: { USD: BillCounts; EUR: BillCounts };
  bolivares: string;
  notes: string;
  now: Date;
}

/** "Faltaron del fondo anterior: $20 AB100, $5. El encargado los llevó." or nothing. */
export function missingFloatText(float: readonly PreviousFloatBill[], decisions: FloatDecisions, note: string): string | null {
  const missing = float.filter((b) => decisions[b.id] === 'no_esta');
  if (missing.length === 0) return null;
  const bills = missing.map((b) => `${currencySymbol(b.currency)}${b.denomination}${b.serial ? ` ${b.serial}` : ''}`).join(', ');
  return `Faltaron del fondo anterior: ${bills}. ${note.trim()}`.trim();
}

/** The request, or the first reason it cannot be sent. */
export function openingRequest(form: OpeningForm): { request: OpenRequest } | { problem: string } {
  const present = presentFloatCounts(form.float, form.decisions);
  const usd = addCounts(present.USD, form.added.USD);
  const eur = addCounts(present.EUR, form.added.EUR);
  const bs = form.bolivares.trim() === '' ? 0 : Number(form.bolivares);
  if (!Number.isFinite(bs) || bs < 0) return { problem: BS_NEGATIVO };
  if (!form.cashierUserId) return { problem: SIN_CAJERO };
  const notes = [form.notes.trim(), missingFloatText(form.float, form.decisions, form.floatNote)].filter(Boolean).join(' · ');
  return {
    request: {
      terminalId: form.terminalId, cashierUserId: form.cashierUserId,
      openingAmountUsd: sumDenoms(denomsFor('USD'), usd), openingAmountBs: bs, openingAmountEur: sumDenoms(denomsFor('EUR'), eur),
      openingDenominations: [...toDenominationList('USD', usd), ...toDenominationList('EUR', eur)],
      ...(notes ? { notes } : {}),
      clientOpenedAt: form.now.toISOString(),
    },
  };
}
