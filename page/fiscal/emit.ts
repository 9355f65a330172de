// Printing an invoice or a credit or debit note: build its command list from the
// settings, refuse before printing when a number would not fit its field, send it with
// `hka_emit` through the fiscal queue. Never rejects: every outcome is a result.
import { hkaEmit, type SidecarEmitResult } from '../platform/fiscal';
import {
  buildInvoiceCommands, buildNoteCommands, checkIgtfConfiguration, fiscalTotalsBs,
  type FieldGuard, type FiscalCommandList, type FiscalTotalsBs, type InvoiceRequest, type NoteRequest,
} from './commands';
import { failureText, runFiscalCommand, type FiscalTurn } from './queue';
import { loadFiscalPrinterSettings } from './settings';

export interface FiscalEmissionResult {
  success: boolean;
  /** The printer's number of the document. */
  invoiceNumber: number | null;
  /** The list sent; empty when nothing was built or sent. */
  commands: FiscalCommandList;
  message: string;
  raw: SidecarEmitResult | null;
  /** Notes, on success only: what the note declared. */
  notaBs?: FiscalTotalsBs;
}

const NOTHING_SENT = 'No se envió nada a la impresora.';

function refused(message: string, commands: FiscalCommandList = []): FiscalEmissionResult {
  return { success: false, invoiceNumber: null, commands, message, raw: null };
}

function printerNumber(value: SidecarEmitResult['invoice_number']): number | null {
  if (value === null || value === undefined || String(value).trim() === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

async function send(port: string, commands: FiscalCommandList, turn?: FiscalTurn): Promise<SidecarEmitResult> {
  return runFiscalCommand(() => hkaEmit(port, commands), turn);
}

export async function emitFiscalInvoice(request: InvoiceRequest, turn?: FiscalTurn): Promise<FiscalEmissionResult> {
  if (request.lines.length === 0) return refused('La factura no tiene líneas');
  let commands: FiscalCommandList = [];
  try {
    const settings = await loadFiscalPrinterSettings(turn);
    const check = checkIgtfConfiguration(Boolean(request.cobroIgtf), settings.igtfEnabled);
    if (!check.ok) return refused(check.message);
    const guard: FieldGuard = { problems: [] };
    commands = buildInvoiceCommands(request, settings, guard);
    if (guard.problems.length > 0) return refused(`${guard.problems[0]} ${NOTHING_SENT}`);
    const answer = await send(request.port, commands, turn);
    return {
      success: answer.success,
      invoiceNumber: printerNumber(answer.invoice_number),
      commands,
      message: answer.message,
      raw: answer,
    };
  } catch (reason) {
    console.error('[impresora fiscal] la factura no se emitió:', reason);
    return refused(failureText(reason, 'Error al emitir la factura fiscal'), commands);
  }
}

export async function emitFiscalNote(request: NoteRequest, turn?: FiscalTurn): Promise<FiscalEmissionResult> {
  if (request.lines.length === 0) return refused('La nota no tiene líneas');
  let commands: FiscalCommandList = [];
  try {
    const settings = await loadFiscalPrinterSettings();
    const serial = (request.reference.affectedMachineSerial ?? '').trim() || settings.pairedFiscalSerial || '';
    const declaresNoForeign = request.kind === 'credit' && !((request.divisaBs ?? 0) > 0);
    const note: NoteRequest = {
      ...request,
      reference: { ...request.reference, affectedMachineSerial: serial },
      fxPaidUsd: declaresNoForeign ? 0 : request.fxPaidUsd ?? 0,
    };
    const guard: FieldGuard = { problems: [] };
    commands = buildNoteCommands(note, settings, guard);
    if (guard.problems.length > 0) return refused(`${guard.problems[0]} ${NOTHING_SENT}`);
    const answer = await send(request.port, commands, turn);
    if (answer.success) {
      return {
        success: true,
        invoiceNumber: printerNumber(answer.invoice_number),
        commands,
        message: answer.message,
        raw: answer,
        notaBs: fiscalTotalsBs(request.lines, request.exchangeRateUsdBs),
      };
    }
    return {
      success: false,
      invoiceNumber: printerNumber(answer.invoice_number),
      commands,
      message: `${answer.message} (error HKA ${answer.error ?? ''}, status ${answer.status ?? ''})`,
      raw: answer,
    };
  } catch (reason) {
    console.error('[impresora fiscal] la nota no se emitió:', reason);
    return refused(failureText(reason, 'Error al emitir la nota fiscal'), commands);
  }
}
