// What the operator decides for a document left half-way: a receipt of the till's series
// confirmed, reprinted as a COPY or, with a supervisor, printed as the original; and a fiscal
// row the printer can no longer tell, settled by a supervisor's reading of the paper.
import {
  anotarVeredictoDelSupervisor, emissionOfSale, markEmissionOrphan, numeroFiscalDeOtraEmision,
} from '../../local-db/emission-journal';
import { facturaDeOtraVenta } from '../../local-db/offline-tickets';
import { anotarOriginalConPin, retirarOriginalConPin } from '../../local-db/thermal-numbers';
import { nonFiscalVoucherLabel } from '../../receipts/numbers';
import { failureText } from '../queue';
import { quietly, type FindMethod, type RecoveryItem } from './emission-recovery';
import { findDocumentMethod } from './registry';
import type { MethodEmitResult, ReprintAuthorisation } from './types';

/** Who authorised: the supervisor and the cashier signed in. */
export interface RecoveryAuthorisation {
  autorizadoPor: string;
  cajeroId: string | null;
}

export interface Resolution {
  ok: boolean;
  message: string;
  /** After an original: the authorisation it printed under. */
  original?: ReprintAuthorisation;
}

export type UnconfirmedHow = 'salio' | 'copia' | 'original';

const capitalised = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

async function printCaught(print: () => Promise<MethodEmitResult>): Promise<MethodEmitResult> {
  try {
    return await print();
  } catch (error) {
    return { success: false, documentNumber: null, message: failureText(error, 'Error de impresión') };
  }
}

/** Whether the row's method can still print its original, and none was asked before. */
export function mayPrintOriginal(item: RecoveryItem, methods: FindMethod = findDocumentMethod): boolean {
  return item.verdict === 'unconfirmed' && !!item.documentNumber && item.original === null
    && typeof methods(item.methodKey)?.reimprimirOriginal === 'function';
}

/**
 * A receipt whose paper nobody saw: "salio" confirms it, "copia" prints a COPY, "original"
 * prints the original under a supervisor's authorisation, recorded before printing and
 * withdrawn when the print fails, so one number never gets two originals.
 */
export async function resolveUnconfirmedDocument(
  item: RecoveryItem, how: UnconfirmedHow, methods: FindMethod = findDocumentMethod, auth: RecoveryAuthorisation | null = null,
): Promise<Resolution> {
  const number = item.documentNumber;
  const label = nonFiscalVoucherLabel(item.nota?.tipo ?? null);
  const del = `del ${label}`;
  const El = capitalised(`el ${label}`);
  if (!number) return { ok: false, message: 'La anotación no tiene número.' };
  const method = methods(item.methodKey);

  if (how === 'original') {
    if (!auth) return { ok: false, message: `El original ${del} N° ${number} lo autoriza un supervisor con su PIN.` };
    const printOriginal = method?.reimprimirOriginal;
    if (!method || !printOriginal) return { ok: false, message: 'El método ya no está en este equipo.' };
    const original: ReprintAuthorisation = {
      como: 'original', autorizadoEl: new Date().toISOString(), autorizadoPor: auth.autorizadoPor, cajeroId: auth.cajeroId ?? null,
    };
    let recorded = false;
    try {
      recorded = await anotarOriginalConPin(item.clientUuid, original);
    } catch (error) {
      // Unrecorded, the original could be asked twice: nothing prints.
      console.error('[recuperación]', 'no se anotó la autorización del original:', failureText(error, 'error desconocido'));
    }
    if (!recorded) {
      return { ok: false, message: `${El} N° ${number} ya no está sin confirmar (ya se imprimió o ya se pidió su original): sólo queda reimprimirlo como COPIA.` };
    }
    const printed = await printCaught(() => printOriginal.call(method, { ...(item.salePayload ?? {}), reimpresion: original }, number));
    if (!printed.success) {
      await quietly('retirar la autorización del original', () => retirarOriginalConPin(item.clientUuid));
      return { ok: false, message: `No salió el original ${del} N° ${number}: ${printed.message}` };
    }
    await quietly('anotar el original impreso', () => markEmissionOrphan(item.clientUuid, number));
    return { ok: true, message: `Salió el ORIGINAL ${del} N° ${number}, con el mismo número y la misma hora.`, original };
  }

  if (how === 'copia') {
    const printCopy = method?.reimprimirCopia;
    if (!method || !printCopy) return { ok: false, message: 'El método ya no está en este equipo.' };
    const copy = await printCaught(() => printCopy.call(method, item.salePayload, number));
    if (!copy.success) return { ok: false, message: `No salió la COPIA ${del} N° ${number}: ${copy.message}` };
  }
  await quietly('confirmar el comprobante', () => markEmissionOrphan(item.clientUuid, number));
  return {
    ok: true,
    message: how === 'copia' ? `Salió la COPIA ${del} N° ${number}, con el mismo número.` : `${El} N° ${number} quedó confirmado.`,
  };
}

export const NUMERO_SOLO_DIGITOS = 'Escriba el número que se lee en el papel o en el Reporte X, sólo con dígitos.';
const YA_NO_PENDIENTE = 'Este documento ya no está a medias: vuelva a preguntar.';

/** A fiscal row the supervisor may settle: still unknown after asking the printer. */
export const supervisorMayDecide = (item: RecoveryItem): boolean => item.verdict === 'unknown' && item.methodKey === 'hka_fiscal';

/**
 * The number a supervisor read, checked against what the till knows: digits only, above the
 * counter read before the attempt, and no other sale's. Answers the number as stored, or the reason.
 */
export async function checkPrintedNumber(item: RecoveryItem, typed: string): Promise<{ numero: string } | { reason: string }> {
  const digits = typed.trim();
  if (!/^\d{1,12}$/.test(digits)) return { reason: NUMERO_SOLO_DIGITOS };
  const numero = digits.replace(/^0+(?=\d)/, '');
  const row = await emissionOfSale(item.clientUuid);
  if (!row || row.status !== 'in_flight') return { reason: YA_NO_PENDIENTE };
  if (row.counter_before !== null && Number(numero) <= row.counter_before) {
    return { reason: `Antes de este intento la impresora ya iba por el N° ${row.counter_before}: el de este documento tiene que ser mayor. Revise el número.` };
  }
  // A sale's number is an invoice's; a note's number is checked only against notes of its kind.
  const isInvoice = (row.counter_kind ?? 'invoice') === 'invoice';
  const otherSale = (isInvoice && (await facturaDeOtraVenta(numero, item.clientUuid, row.machine_serial)))
    || (await numeroFiscalDeOtraEmision(numero, item.clientUuid, row.machine_serial, row.counter_kind));
  if (otherSale) return { reason: `El N° ${numero} ya es de otra venta de esta caja: revise el número.` };
  return { numero };
}

/**
 * A supervisor's verdict on a fiscal row that stays unknown: printed with the number read on
 * the paper or the X report (the row becomes orphan, to be registered), or not printed (set
 * aside). Nothing prints; the verdict, the supervisor and the time stay in the row's snapshot.
 */
export async function recordSupervisorVerdict(
  item: RecoveryItem, verdict: { salio: true; numero: string } | { salio: false }, auth: RecoveryAuthorisation,
): Promise<Resolution> {
  let numero: string | null = null;
  if (verdict.salio) {
    const checked = await checkPrintedNumber(item, verdict.numero);
    if ('reason' in checked) return { ok: false, message: checked.reason };
    numero = checked.numero;
  }
  const written = await anotarVeredictoDelSupervisor(item.clientUuid, {
    numero, autorizadoPor: auth.autorizadoPor, cajeroId: auth.cajeroId, anotadoEl: new Date().toISOString(),
  });
  if (!written) return { ok: false, message: YA_NO_PENDIENTE };
  return numero !== null
    ? { ok: true, message: `Quedó anotado que la factura N° ${numero} salió: regístrela con ese número, sin imprimir otra.` }
    : { ok: true, message: 'Quedó anotado que el documento no salió: la venta se puede volver a facturar.' };
}
