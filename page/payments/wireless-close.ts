// Closes of wireless card terminals, transcribed by the cashier from the terminal's
// printout: the typed form's checks, the comparison with what the branch charged, the
// two back-end calls and the save that falls back to the till. No React here.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import { anotarCierreTranscrito } from '../local-db/card-journal';
import { roundCents } from '../model/money';
import { subirLoPendienteDeLaCaja } from '../sync/journal-upload';
import { forgetBatch } from './batch-voucher';
import type { PaymentMethod } from './payment-method';

export interface TranscribedCloseForm {
  lote: string;
  cantidad: string;
  debitoBs: string;
  creditoBs: string;
}

export interface TranscribedClose {
  id: string;
  metodo: string;
  cajeroId: string | null;
  lote: string;
  cantidad: number;
  debitoBs: number;
  creditoBs: number;
}

export type TranscribedCloseField = keyof TranscribedCloseForm;

export type TranscribedCloseCheck =
  | { ok: true; figures: Pick<TranscribedClose, 'lote' | 'cantidad' | 'debitoBs' | 'creditoBs'> }
  | { ok: false; field: TranscribedCloseField; message: string };

/** A terminal the cashier operates by hand: a card-terminal method the till does not drive. */
export const isWirelessTerminal = (m: Pick<PaymentMethod, 'kind' | 'posDriver'>): boolean =>
  m.kind === 'punto_venta' && !m.posDriver?.trim();

/**
 * Bolivars as printed or typed: "1.234,56" and "1234.5" read; "1.234" (three decimals)
 * and "12,345" do not. Null when unreadable.
 */
export function parseBsAmount(text: string): number | null {
  let t = text.replace(/\s+/g, '');
  if (!t) return null;
  if (t.includes(',')) t = t.replace(/\./g, '').replace(',', '.');
  if (!/^\d+(\.\d{1,2})?$/.test(t)) return null;
  return Number(t);
}

const amountChecks = (label: string) => ({
  empty: `Escriba el «${label}»; si no hubo, ponga 0.`,
  unreadable: `El «${label}» es un monto en bolívares, con hasta 2 decimales.`,
});
const DEBIT = amountChecks('Total de débito (Bs)');
const CREDIT = amountChecks('Total de crédito (Bs)');

/** The first failure in the order the cashier reads the printout: batch, debit, credit, count. */
export function validateTranscribedClose(form: TranscribedCloseForm): TranscribedCloseCheck {
  const lote = form.lote.trim();
  if (!lote) return { ok: false, field: 'lote', message: 'Escriba el «Número de lote» que imprimió el punto de venta.' };
  if (!/^\d{1,10}$/.test(lote)) return { ok: false, field: 'lote', message: 'El «Número de lote» lleva sólo dígitos, hasta 10.' };
  const amounts = [['debitoBs', DEBIT], ['creditoBs', CREDIT]] as const;
  const read: Partial<Record<'debitoBs' | 'creditoBs', number>> = {};
  for (const [field, texts] of amounts) {
    if (!form[field].trim()) return { ok: false, field, message: texts.empty };
    const value = parseBsAmount(form[field]);
    if (value === null) return { ok: false, field, message: texts.unreadable };
    read[field] = value;
  }
  const cantidad = form.cantidad.trim();
  if (!cantidad) return { ok: false, field: 'cantidad', message: 'Escriba la «Cantidad de transacciones» que imprimió el punto de venta.' };
  if (!/^\d{1,6}$/.test(cantidad)) return { ok: false, field: 'cantidad', message: 'La «Cantidad de transacciones» es un número entero.' };
  return { ok: true, figures: { lote, cantidad: Number(cantidad), debitoBs: read.debitoBs ?? 0, creditoBs: read.creditoBs ?? 0 } };
}

export interface CloseComparison {
  cuadra: boolean;
  totalBs: number;
  debitoBs: number;
  creditoBs: number;
  desgloseTorcido: boolean;
}

/** Below half a cent a difference is none: a wireless close squares only to the cent. */
export const HALF_CENT = 0.005;

/** Declared minus system, in cents; the split is wrong only when the total squares. */
export function compareTranscribedClose(
  declared: { debitoBs: number; creditoBs: number },
  system: { debitoBs: number; creditoBs: number },
): CloseComparison {
  const debitoBs = roundCents(declared.debitoBs - system.debitoBs);
  const creditoBs = roundCents(declared.creditoBs - system.creditoBs);
  const totalBs = roundCents(debitoBs + creditoBs);
  const cuadra = Math.abs(totalBs) < HALF_CENT;
  const desgloseTorcido = cuadra && (Math.abs(debitoBs) >= HALF_CENT || Math.abs(creditoBs) >= HALF_CENT);
  return { cuadra, totalBs, debitoBs, creditoBs, desgloseTorcido };
}

const amount = z.coerce.number().finite();

const SummarySchema = z.object({
  sistema: z.object({ cobros: z.coerce.number().int(), creditoBs: amount, debitoBs: amount }),
  desde: z.string().nullable(),
  ultimoLote: z.coerce.string().nullable(),
});
export type WirelessBatchSummary = z.infer<typeof SummarySchema>;

const ClosedSchema = z.object({
  lote: z.coerce.string(),
  comparacion: z.object({ cuadra: z.boolean(), totalBs: amount, debitoBs: amount, creditoBs: amount, desgloseTorcido: z.boolean() }),
  desde: z.string().nullable(),
  sistemaCobros: z.coerce.number().int(),
  sistemaCreditoBs: amount,
  sistemaDebitoBs: amount,
});
export type WirelessBatchClosed = z.infer<typeof ClosedSchema>;

export const UNEXPECTED_ANSWER = 'El servidor dio una respuesta inesperada sobre el lote del punto.';

/** An answer of status 2xx the till cannot read: the server may well have done the work. */
export class UnexpectedAnswerError extends Error {
  constructor(cause: unknown) {
    super(UNEXPECTED_ANSWER, { cause });
    this.name = 'UnexpectedAnswerError';
  }
}

function readAnswer<T>(schema: z.ZodType<T>, data: unknown): T {
  const parsed = schema.safeParse(data);
  if (!parsed.success) throw new UnexpectedAnswerError(parsed.error);
  return parsed.data;
}

/** What all tills of the branch charged with the terminal since its last close. */
export async function fetchWirelessBatchSummary(code: string): Promise<WirelessBatchSummary> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.terminals.loteDelPunto.resumen(code));
  return readAnswer(SummarySchema, data);
}

/** The server keeps one close per `id`: sending the same form again answers the same. */
export async function closeWirelessBatchOnServer(c: TranscribedClose): Promise<WirelessBatchClosed> {
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.terminals.loteDelPunto.cerrar, {
    cantidad: c.cantidad, creditoBs: c.creditoBs, debitoBs: c.debitoBs, lote: c.lote, cajeroId: c.cajeroId, id: c.id, metodo: c.metodo,
  });
  return readAnswer(ClosedSchema, data);
}

/** One row per form id: a second save of the same close changes nothing. */
export function saveTranscribedClose(c: TranscribedClose, subido: boolean): Promise<void> {
  return anotarCierreTranscrito({ ...c, subido });
}

export type WirelessSaveOutcome =
  | { kind: 'closed'; answer: WirelessBatchClosed }
  | { kind: 'saved-in-till' }
  | { kind: 'refused'; message: string }
  | { kind: 'not-saved'; message: string };

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** Starts the till's upload without waiting; a failure is the upload loop's to report. */
function startTillUpload(): void {
  void subirLoPendienteDeLaCaja().catch((error: unknown) =>
    console.warn('[pagos] la subida tras guardar un cierre de lote falló:', messageOf(error)));
}

/**
 * Closes on the server, else (no network, or a server error) keeps the close in the till
 * unsent so the shift can still close; a refusal (4xx) keeps nothing. Offline skips the server.
 * Once closed or saved, the terminal's remembered batch number is forgotten.
 */
export async function saveWirelessClose(
  c: TranscribedClose,
  offline: boolean,
  startUpload: () => void = startTillUpload,
): Promise<WirelessSaveOutcome> {
  if (!offline) {
    try {
      const answer = await closeWirelessBatchOnServer(c);
      // The server holds the close; the local row is only evidence, its failure is no loss.
      await saveTranscribedClose(c, true).catch((error: unknown) =>
        console.warn('[pagos] no se pudo anotar en la caja un cierre ya registrado en el servidor:', messageOf(error)));
      forgetBatch(c.metodo);
      return { kind: 'closed', answer };
    } catch (failure) {
      // An unreadable answer may hide a close the server took: keep it, the upload repeats its id.
      if (!isRetryableBackendError(failure) && !(failure instanceof UnexpectedAnswerError)) {
        return { kind: 'refused', message: messageOf(failure) };
      }
      console.warn('[pagos] el cierre de lote no llegó al servidor; se guarda en la caja:', messageOf(failure));
    }
  }
  try {
    await saveTranscribedClose(c, false);
  } catch (error) {
    console.error('[pagos] no se pudo guardar el cierre de lote en la caja:', messageOf(error));
    return { kind: 'not-saved', message: messageOf(error) };
  }
  forgetBatch(c.metodo);
  startUpload();
  return { kind: 'saved-in-till' };
}
