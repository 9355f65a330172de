// The fiscal printer's failure mark ("caja.fallaDeLaImpresora"): set when the till invoices
// on contingency forms, reported to the back end, and removed once the printer prints again
// and the repair is accepted. The Z dialog's supervisor marking builds on the same calls.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';

export const PRINTER_FAILURE_KEY = 'caja.fallaDeLaImpresora';
const FAILURE_LIMIT_MS = 5_000;
const REPORTED_AT_CHECKOUT = 'Reportada por la caja al cobrar.';
const REPAIRED_AT_CHECKOUT = 'La impresora volvió a emitir en la caja.';
export const MARKED_AT_CLOSING =
  'Marcada averiada al cerrar: la máquina no imprime y el Z de lo que emitió queda pendiente por avería.';

const markSchema = z.object({
  fecha: z.string(),
  enviada: z.boolean().catch(false),
  detalle: z.string().nullish(),
  autorizadoPor: z.string().nullish(),
});
export type PrinterFailureMark = z.infer<typeof markSchema>;

export function readPrinterFailureMark(): PrinterFailureMark | null {
  try {
    const parsed = markSchema.safeParse(JSON.parse(localStorage.getItem(PRINTER_FAILURE_KEY) ?? 'null'));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

export function writePrinterFailureMark(mark: PrinterFailureMark | null): void {
  try {
    if (mark) localStorage.setItem(PRINTER_FAILURE_KEY, JSON.stringify(mark));
    else localStorage.removeItem(PRINTER_FAILURE_KEY);
  } catch {
    // Storage unavailable: the mark is lost, the next contingency invoice sets it again.
  }
}

/** True when the back end accepted the event; any failure is false. */
export async function postPrinterFailureEvent(
  path: string, fecha: string, detalle?: string | null, autorizadoPor?: string | null,
): Promise<boolean> {
  try {
    await apiClient.post(path, { fecha, ...(detalle ? { detalle } : {}), ...(autorizadoPor ? { autorizadoPor } : {}) }, { timeout: FAILURE_LIMIT_MS });
    return true;
  } catch (error) {
    console.warn('[impresora-fiscal]', `no se pudo avisar ${path}:`, error instanceof Error ? error.message : error);
    return false;
  }
}

async function sendMark(mark: PrinterFailureMark): Promise<PrinterFailureMark> {
  if (mark.enviada) return mark;
  const enviada = await postPrinterFailureEvent(API_ENDPOINTS.maquinaFiscal.falla, mark.fecha, mark.detalle ?? REPORTED_AT_CHECKOUT, mark.autorizadoPor);
  return { ...mark, enviada };
}

/** A contingency invoice was issued at `fecha`: the mark (the earlier one, else a new one) is stored and sent once. */
export async function reportPrinterFailure(fecha: string): Promise<void> {
  const mark = readPrinterFailureMark() ?? { fecha, enviada: false };
  writePrinterFailureMark(mark);
  writePrinterFailureMark(await sendMark(mark));
}

/**
 * A supervisor marks the machine broken from the Z dialog: the Z of what it issued waits
 * for the first Z after the repair. A mark the back end already has is answered as it is.
 */
export async function markPrinterFailedAtClosing(autorizadoPor: string): Promise<{ enviada: boolean; fecha: string }> {
  const earlier = readPrinterFailureMark();
  if (earlier?.enviada) return { enviada: true, fecha: earlier.fecha };
  const mark: PrinterFailureMark = { fecha: earlier?.fecha ?? new Date().toISOString(), enviada: false, detalle: MARKED_AT_CLOSING, autorizadoPor };
  writePrinterFailureMark(mark);
  const sent = await sendMark(mark);
  writePrinterFailureMark(sent);
  return { enviada: sent.enviada, fecha: sent.fecha };
}

/** A fiscal invoice printed: an unsent failure goes first, then the repair; the mark goes once the repair is accepted. */
export async function reportPrinterRepaired(): Promise<void> {
  const mark = readPrinterFailureMark();
  if (!mark) return;
  const sent = await sendMark(mark);
  writePrinterFailureMark(sent);
  if (!sent.enviada) return;
  if (await postPrinterFailureEvent(API_ENDPOINTS.maquinaFiscal.reparada, new Date().toISOString(), REPAIRED_AT_CHECKOUT)) {
    writePrinterFailureMark(null);
  }
}
