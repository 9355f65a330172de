// The papers' entry points: each loads the settings afresh, builds its bytes and sends
// them. None looks at `enabled` (that is for the document method to read); each
// prints whenever a target is set.
import { buildReceiptBytes, buildTestReceiptBytes, receiptRates, type BusinessHeader, type ReceiptDocument, type ReceiptOptions } from './receipt';
import { errorText, sendToReceiptPrinter, type PrintResult } from './send';
import { loadThermalPrinterSettings } from './settings';
import { buildReportSlipBytes, buildTextSlipBytes, type ReportSlip, type TextSlipOptions } from './slips';

export const SIN_TASA =
  'El comprobante no tiene tasa de cambio: no se imprimió, para no mostrar los montos en Bs 0,00. Revise la tasa del día e intente de nuevo.';
export const SIN_COMPROBANTE = 'No hay comprobante que imprimir.';

/** A failure to load the settings reaches the caller as a rejection. */
export async function printThermalDocument(doc: ReceiptDocument, options: ReceiptOptions): Promise<PrintResult> {
  // Either rate above 0 gives the price rate; without one every amount would print as Bs 0,00.
  const { priceRate } = receiptRates(doc);
  if (doc.lines.length > 0 && !(priceRate > 0)) return { success: false, message: SIN_TASA };
  const settings = await loadThermalPrinterSettings();
  return sendToReceiptPrinter(settings, buildReceiptBytes(doc, settings.business, options));
}

/** Prints with the settings given (the dialog's, saved or not). */
export function printTestReceipt(settings: { mode: string; target: string; business: BusinessHeader }): Promise<PrintResult> {
  return sendToReceiptPrinter(settings, buildTestReceiptBytes(settings.business));
}

export async function printVoucherText(text: string, options: TextSlipOptions = {}): Promise<PrintResult> {
  if (text.trim() === '') return { success: false, message: SIN_COMPROBANTE };
  try {
    const settings = await loadThermalPrinterSettings();
    return await sendToReceiptPrinter(settings, buildTextSlipBytes(text, options));
  } catch (error) {
    return { success: false, message: errorText(error) };
  }
}

export async function printReportSlip(slip: ReportSlip): Promise<PrintResult> {
  try {
    const settings = await loadThermalPrinterSettings();
    return await sendToReceiptPrinter(settings, buildReportSlipBytes(slip, settings.business));
  } catch (error) {
    return { success: false, message: errorText(error) };
  }
}
