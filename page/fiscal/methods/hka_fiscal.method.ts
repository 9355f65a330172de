// The fiscal invoice on the till's fiscal printer, and how its counter tells whether a
// print that failed came out anyway. Every printer call takes the caller's turn of the
// fiscal queue when given one, so the journal can hold the printer from probe to verdict.
import { facturaDeOtraVenta } from '../../local-db/offline-tickets';
import { forgetVerifiedSerial, verifiedFiscalSerial, verifyFiscalSerial } from '../binding';
import { emitFiscalInvoice } from '../emit';
import { runFiscalCommand, type FiscalTurn } from '../queue';
import { readFiscalStatus, type FiscalStatus } from '../reports';
import { loadFiscalPrinterSettings } from '../settings';
import type { CounterKind, CounterProbe, DocumentMethod, EmissionRequest, EmissionVerdict, MethodEmitResult } from './types';

const sameSerial = (a: string | null | undefined, b: string | null | undefined) =>
  (a ?? '').trim().toUpperCase() === (b ?? '').trim().toUpperCase();

/** The printer's last number of the kind: invoice, credit note or debit note. */
export function counterOfKind(status: FiscalStatus, kind: CounterKind): number {
  if (kind === 'credit_note') return status.lastCreditNote;
  if (kind === 'debit_note') return status.lastDebitNote;
  return status.lastInvoice;
}

/** What the printer's counter says of a print that failed, against the counter read before it. */
export async function verifyHkaEmission(probe: CounterProbe | null, clientUuid: string | null, turn?: FiscalTurn): Promise<EmissionVerdict> {
  if (!probe) return { state: 'unknown', reason: 'No se leyó el correlativo antes de emitir.' };
  const { port } = await loadFiscalPrinterSettings(turn);
  const status = await readFiscalStatus(port, turn);
  if (!status) return { state: 'unknown', reason: 'La impresora fiscal no responde.' };
  const now = status.serial.trim();
  const before = (probe.machineSerial ?? '').trim();
  if (now !== '' && before !== '' && !sameSerial(now, before)) {
    return { state: 'unknown', reason: `La impresora conectada (${now}) no es la que emitió (${before}).` };
  }
  // A note's attempt is told by the note counter of its kind: invoices move on their own.
  const last = counterOfKind(status, probe.kind);
  if (last <= probe.value) return { state: 'not_printed' };
  const next = probe.value + 1;
  if (last === next) return { state: 'printed', documentNumber: String(next) };
  if (probe.kind !== 'invoice') {
    return { state: 'unknown', reason: `Después salieron otras notas (la última es la ${last}).` };
  }
  if (!clientUuid) {
    return { state: 'unknown', reason: `Después salieron otras facturas (la última es la ${last}).` };
  }
  // Later invoices came out after ours: the first of them is ours unless another sale holds it.
  const otherSale = await facturaDeOtraVenta(next, clientUuid, now || before || null);
  return otherSale ? { state: 'not_printed' } : { state: 'printed', documentNumber: String(next) };
}

async function emitHka(request: EmissionRequest, turn?: FiscalTurn): Promise<MethodEmitResult> {
  const { port } = await loadFiscalPrinterSettings(turn);
  const check = await verifyFiscalSerial(port, { turn });
  if (!check.ok) {
    return { success: false, documentNumber: null, message: `Impresora fiscal no vinculada: ${check.message}`, retryCommands: [], port };
  }
  const igtfBs = request.igtfBs ?? 0;
  const result = await emitFiscalInvoice(
    {
      port,
      lines: request.lines,
      exchangeRateUsdBs: request.exchangeRateUsdBs,
      tasaDePreciosUsdBs: request.tasaDePreciosUsdBs,
      customer: request.customer,
      fxPaidUsd: request.fxPaidUsd ?? undefined,
      bsPaidUsd: request.bsPaidUsd ?? undefined,
      payments: request.payments,
      terminalCode: request.terminalCode,
      provisional: request.documentNumber,
      cobroIgtf: igtfBs > 0,
      igtfBaseBs: request.igtfBaseBs,
    },
    turn,
  );
  return {
    success: result.success,
    documentNumber: result.invoiceNumber === null ? null : String(result.invoiceNumber),
    message: result.message,
    retryCommands: result.commands,
    port,
  };
}

/**
 * The counter before printing. A printer other than the one verified earlier in this
 * page's life may not print on the strength of that check: the next attempt verifies it.
 */
async function probeHkaCounter(turn?: FiscalTurn): Promise<CounterProbe | null> {
  const { port } = await loadFiscalPrinterSettings(turn);
  const status = await readFiscalStatus(port, turn);
  if (!status) return null;
  const verified = verifiedFiscalSerial();
  if (verified !== null && status.serial.trim() !== '' && !sameSerial(status.serial, verified)) {
    forgetVerifiedSerial();
    throw new Error(
      `La impresora conectada (${status.serial.trim()}) no es la verificada en esta caja (${verified}): no se imprimió nada. Vuelva a intentarlo para verificarla.`,
    );
  }
  return { kind: 'invoice', machineSerial: status.serial.trim() || null, port, value: status.lastInvoice };
}

const hkaFiscal: DocumentMethod = {
  key: 'hka_fiscal',
  documentType: 'hka_fiscal',
  label: 'Factura fiscal (HKA)',
  documentLabel: 'Factura',
  reportToBackend: true,
  isEnabled: async () => (await loadFiscalPrinterSettings()).enabled,
  emit: emitHka,
  probeCounter: probeHkaCounter,
  verifyEmitted: verifyHkaEmission,
  holdPrinter: (task) => runFiscalCommand(task),
};

export default hkaFiscal;
