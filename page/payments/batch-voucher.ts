// The voucher a cashier types for a card charged on a terminal the till does not drive,
// and the batch number remembered per terminal and till shift so it is typed once.
import { z } from 'zod';

export interface BatchVoucher {
  lote: string;
  referencia: string;
  ultimos4: string | null;
}

export type BatchVoucherField = 'lote' | 'referencia' | 'ultimos4';

export type BatchVoucherCheck = { ok: true; voucher: BatchVoucher } | { ok: false; field: BatchVoucherField; message: string };

/** Digits only, cut to n characters. */
export const digitsUpTo = (typed: string, n: number): string => typed.replace(/\D/g, '').slice(0, n);

export function validateBatchVoucher(typed: { lote: string; referencia: string; ultimos4: string }): BatchVoucherCheck {
  const lote = typed.lote.trim();
  const referencia = typed.referencia.trim();
  const ultimos4 = typed.ultimos4.trim();
  if (!lote) return { ok: false, field: 'lote', message: 'Falta el «Lote» del voucher del punto.' };
  if (!/^\d{1,10}$/.test(lote)) return { ok: false, field: 'lote', message: 'El «Lote» lleva sólo dígitos, hasta 10.' };
  if (!referencia) return { ok: false, field: 'referencia', message: 'Falta la «Referencia» del voucher del punto.' };
  if (!/^\d{4,12}$/.test(referencia)) return { ok: false, field: 'referencia', message: 'La «Referencia» lleva sólo dígitos, de 4 a 12.' };
  if (ultimos4 && !/^\d{4}$/.test(ultimos4)) {
    return { ok: false, field: 'ultimos4', message: 'Los «Últimos 4 de la tarjeta» son 4 dígitos; si no los tiene, déjelo en blanco.' };
  }
  return { ok: true, voucher: { lote, referencia, ultimos4: ultimos4 || null } };
}

/** The payment's details: amount, batch, reference, last digits when given, terminal. */
export function batchVoucherSummary(voucher: BatchVoucher, amountText: string, terminalLabel: string): string {
  return [amountText, `Lote: ${voucher.lote}`, `Ref: ${voucher.referencia}`, voucher.ultimos4 ? `***${voucher.ultimos4}` : null, terminalLabel]
    .filter((part): part is string => !!part)
    .join(' | ');
}

const STORAGE_KEY = 'velto.lote-del-punto';
const EntrySchema = z.object({ lote: z.string(), sesion: z.string().nullish() });
const StoredSchema = z.record(z.string(), z.unknown());

function readEntries(): Record<string, unknown> {
  try {
    const parsed = StoredSchema.safeParse(JSON.parse(globalThis.localStorage?.getItem(STORAGE_KEY) ?? '{}'));
    return parsed.success ? parsed.data : {};
  } catch {
    return {};
  }
}

function writeEntries(entries: Record<string, unknown>): void {
  try {
    globalThis.localStorage?.setItem(STORAGE_KEY, JSON.stringify(entries));
  } catch {
    // A remembered batch is a convenience: the cashier types it again.
  }
}

/** The batch last typed for the terminal, unless it was typed in another till shift. */
export function rememberedBatch(methodCode: string, cashSessionId?: string | null): string {
  const entry = EntrySchema.safeParse(readEntries()[methodCode]);
  if (!entry.success) return '';
  if (cashSessionId && entry.data.sesion && entry.data.sesion !== cashSessionId) return '';
  return entry.data.lote;
}

export function rememberBatch(methodCode: string, lote: string, cashSessionId?: string | null): void {
  if (!methodCode || !lote) return;
  writeEntries({ ...readEntries(), [methodCode]: { lote, sesion: cashSessionId ?? null } });
}

export function forgetBatch(methodCode: string): void {
  const entries = readEntries();
  if (!(methodCode in entries)) return;
  delete entries[methodCode];
  writeEntries(entries);
}
