// The road every paper of the page takes to the receipt printer. Never throws: a print
// answers `success` and a message the caller can show as it is.
import { HostError } from '../platform/invoke';
import { listPrinters, rawPrint } from '../platform/receipt-printer';

export interface PrintResult {
  success: boolean;
  message: string;
}

export const SIN_IMPRESORA_DE_RECIBOS =
  'Esta caja no tiene impresora de recibos configurada. Soporte técnico la configura con Ctrl+Alt+I → «Impresora de recibos».';

export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** Sends whenever a target is set: `enabled` is for the document method to read, not for this. */
export async function sendToReceiptPrinter(
  settings: { mode: string; target: string },
  bytes: readonly number[],
): Promise<PrintResult> {
  const target = settings.target.trim();
  if (target === '') return { success: false, message: SIN_IMPRESORA_DE_RECIBOS };
  try {
    const answer = await rawPrint(settings.mode, target, bytes);
    return { success: true, message: answer || 'ok' };
  } catch (error) {
    if (!(error instanceof HostError)) console.error('[impresora de recibos]', 'raw_print:', error);
    return { success: false, message: errorText(error) };
  }
}

/** The print queues' names; an empty list when they cannot be read. */
export async function listReceiptPrinters(): Promise<string[]> {
  try {
    return await listPrinters();
  } catch (error) {
    console.warn('[impresora de recibos]', 'no se pudo leer la lista de impresoras:', errorText(error));
    return [];
  }
}
