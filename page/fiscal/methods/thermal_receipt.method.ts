// The non-fiscal document of the till's own series on the receipt printer. The printer
// remembers nothing, so the number is reserved with the sale's snapshot before printing:
// a second request for the sale prints a COPY of that number instead of taking another.
import { markEmissionOrphan } from '../../local-db/emission-journal';
import { anotarFacturaTermica, liberarFacturaTermica } from '../../local-db/thermal-numbers';
import { printThermalDocument } from '../../receipts/print';
import type { ReceiptDocument, ReceiptOptions, ThermalNote } from '../../receipts/receipt';
import { errorText } from '../../receipts/send';
import { loadThermalPrinterSettings } from '../../receipts/settings';
import type { DocumentMethod, EmissionRequest, MethodEmitResult } from './types';

const NUMBER = /^([0-9A-Z]{1,8})-(?:N[CD]-)?(\d{8})$/;

async function print(doc: ReceiptDocument, options: ReceiptOptions) {
  try {
    return await printThermalDocument(doc, options);
  } catch (error) {
    return { success: false, message: errorText(error) };
  }
}

async function receiptPort(): Promise<string | null> {
  try {
    return (await loadThermalPrinterSettings()).target.trim() || null;
  } catch {
    return null;
  }
}

const failed = (message: string, port: string | null = null): MethodEmitResult => ({ success: false, documentNumber: null, message, port });

async function emitThermal(request: EmissionRequest): Promise<MethodEmitResult> {
  if (!request.customer?.doc?.trim()) return failed('El comprobante lleva el RIF o la cédula del cliente: búsquelo antes de cobrar.');
  if (!request.terminalId) return failed('La caja no sabe cuál es: vuelva a emparejarla.');
  const reserved = await anotarFacturaTermica({
    clientUuid: request.clientUuid, terminalId: request.terminalId, venta: { ...request },
  });
  if (!reserved) return failed('La caja todavía no tiene la serie de sus comprobantes: se baja al sincronizar con conexión.');
  const port = await receiptPort();
  const numero = reserved.documento;
  const options = { serie: reserved.serie, correlativo: reserved.correlativo, emitidaEl: reserved.emitidaEl };
  if (reserved.yaLaTenia) {
    const copy = await print(request, { ...options, copia: true });
    // A sale already registered keeps its "done" row: only an unsettled one becomes "orphan".
    if (reserved.status === 'in_flight') await markEmissionOrphan(request.clientUuid, numero);
    return {
      success: true,
      documentNumber: numero,
      message: copy.success
        ? `La venta ya tenía el comprobante no fiscal N° ${numero}: salió su COPIA, sin tomar otro número.`
        : `La venta ya tenía el comprobante no fiscal N° ${numero}: no se tomó otro número (la COPIA no salió: ${copy.message}).`,
      port,
    };
  }
  const original = await print(request, options);
  if (!original.success) {
    await liberarFacturaTermica(request.terminalId, request.clientUuid);
    return failed(original.message, port);
  }
  await markEmissionOrphan(request.clientUuid, numero);
  return { success: true, documentNumber: numero, message: original.message, port };
}

function reprint(copia: boolean) {
  return async (snapshot: unknown, documentNumber: string): Promise<MethodEmitResult> => {
    const foto = (typeof snapshot === 'object' && snapshot !== null ? snapshot : {}) as Record<string, unknown>;
    const match = NUMBER.exec(documentNumber);
    if (!match || !Array.isArray(foto.lines)) {
      return failed(`No quedó la foto del documento N° ${documentNumber} para reimprimirlo.`);
    }
    const result = await print(foto as unknown as ReceiptDocument, {
      serie: match[1] as string,
      correlativo: Number(match[2]),
      emitidaEl: typeof foto.emitidaEl === 'string' ? foto.emitidaEl : new Date(),
      nota: (foto.nota as ThermalNote | undefined) ?? null,
      copia,
    });
    return { ...result, documentNumber: result.success ? documentNumber : null, port: await receiptPort() };
  };
}

const thermalReceipt: DocumentMethod = {
  key: 'thermal_receipt',
  documentType: 'factura_termica',
  label: 'Comprobante no fiscal (ticketera)',
  documentLabel: 'Comprobante no fiscal (ticketera)',
  isEnabled: async () => (await loadThermalPrinterSettings()).enabled,
  emit: emitThermal,
  reimprimirCopia: reprint(true),
  reimprimirOriginal: reprint(false),
};

export default thermalReceipt;
