// The Z dialog's steps without React: what it reads when it opens, whether the Z may be
// asked and why not, the close itself (marker first, then the printer, then the record)
// and the words of each outcome. The dialog only draws what comes out of here.
import { countPendingEmissions } from '../local-db/emission-journal';
import { contarDocumentosSinSubir } from '../local-db/sale-queue';
import { fetchPreZ } from './pre-z-source';
import type { PreZData } from './pre-z';
import { closeZReport, readFiscalReport, type FiscalReport, type FiscalReportResult } from './reports';
import { getFiscalPrinterPort } from './settings';
import { clearZInProgress, markZInProgress, reconcileZClose, recordFiscalZ, type ZReconcileState } from './z-close';

export interface ZClosingContext {
  terminalId: string;
  branchId: string;
}

export type PreZRead = { ok: true; data: PreZData } | { ok: false; reason: string };

/** What the dialog read on opening; the port is empty when this till has none. */
export interface ZOpening {
  port: string;
  pendingEmissions: number;
  reconciled: ZReconcileState | null;
  x: FiscalReportResult | null;
  preZ: PreZRead | null;
  notUploaded: number;
}

export const SIN_PUERTO = 'No hay puerto de impresora fiscal configurado en este equipo.';
export const SERVIDOR_NO_RESPONDIO = 'el servidor no respondió';
/** The reconciliation has no message of its own when the printer leaves the last Z unknown. */
export const Z_ILEGIBLE = 'la impresora no dijo cuál es su último Z';
export const SIN_MOVIMIENTO = 'La máquina no tiene ventas ni devoluciones desde el último Z: no hay día fiscal que cerrar.';

/** A printer's or server's message set inside a sentence: without its own closing full stop. */
export const inSentence = (message: string): string => message.trim().replace(/[.\s]+$/, '');

const errorText = (e: unknown, fallback: string): string =>
  (e instanceof Error && e.message) || (typeof e === 'string' && e) || fallback;

/**
 * The opening sequence. `still()` turns false when the dialog closed: the next step is
 * then not started and null is answered (a step under way finishes on its own).
 */
export async function readZOpening(context: ZClosingContext, still: () => boolean = () => true): Promise<ZOpening | null> {
  // The port this till stored, not the settings' default: a till without one has no printer to close.
  const port = ((await getFiscalPrinterPort()) ?? '').trim();
  const pendingEmissions = await countPendingEmissions();
  const opening: ZOpening = { port, pendingEmissions, reconciled: null, x: null, preZ: null, notUploaded: 0 };
  if (!port || !still()) return still() ? opening : null;
  opening.reconciled = await reconcileZClose(port, context);
  if (!still()) return null;
  opening.x = await readFiscalReport(port, 'X');
  if (!still()) return null;
  if (opening.x.ok) {
    const serial = opening.x.report.machineSerial.trim() || null;
    try {
      opening.preZ = { ok: true, data: await fetchPreZ(serial) };
    } catch (e) {
      opening.preZ = { ok: false, reason: errorText(e, SERVIDOR_NO_RESPONDIO) };
    }
    if (!still()) return null;
    opening.notUploaded = await contarDocumentosSinSubir();
  }
  return still() ? opening : null;
}

/** Where the dialog stands: reading, ready, asking the printer, or past the point of another Z here. */
export type ZPhase = 'reading' | 'ready' | 'closing' | 'closed' | 'unknown' | 'stopped';

export interface ZGate {
  phase: ZPhase;
  opening: ZOpening | null;
  /** Null while the shift is being read. */
  shiftOpen: boolean | null;
  markedBroken: boolean;
  reviewedX: boolean;
}

export const xReportOf = (opening: ZOpening | null): FiscalReport | null => (opening?.x?.ok ? opening.x.report : null);

export const reconciliationFailed = (opening: ZOpening | null): boolean => opening?.preZ?.ok === false;

/** A marker stands and the printer did not say whether that Z came out. */
export const zUnknownAtOpening = (opening: ZOpening | null): boolean => opening?.reconciled?.estado === 'desconocido';

const hasMovement = (x: FiscalReport): boolean => x.totalSalesGross > 0 || x.totalDevolution > 0;

/** The day's movement as the X report shows it: false only when it was read and shows none. */
export function dayWithoutMovement(opening: ZOpening | null): boolean {
  const x = xReportOf(opening);
  return x !== null && !hasMovement(x);
}

/** "Cerrar día fiscal (Z)" is enabled only when every rule holds. */
export function zButtonEnabled(gate: ZGate): boolean {
  const { opening } = gate;
  if (gate.phase !== 'ready' || !opening) return false;
  if (!opening.port || gate.markedBroken || opening.pendingEmissions > 0) return false;
  if (gate.shiftOpen !== false) return false;
  if (zUnknownAtOpening(opening) || dayWithoutMovement(opening)) return false;
  return !reconciliationFailed(opening) || gate.reviewedX;
}

/** The Z number as the operator reads it: without the printer's leading zeros. */
export const zNumberText = (report: FiscalReport): string =>
  /^\d+$/.test(report.lastZNumber.trim()) ? String(Number(report.lastZNumber.trim())) : report.lastZNumber.trim();

export type ZCloseOutcome =
  | { kind: 'cerrado'; report: FiscalReport; synced: boolean; rechazo?: string }
  | { kind: 'recuperado'; report: FiscalReport; synced: boolean; rechazo?: string }
  | { kind: 'desconocido'; message: string }
  | { kind: 'rechazado'; message: string }
  | { kind: 'error'; message: string }
  /** The marker could not be written, so the printer was not asked. */
  | { kind: 'sin-marca'; message: string };

export const Z_SIN_MARCA = 'No se pudo anotar en esta caja que empieza el cierre Z: no se pidió el Z a la impresora. '
  + 'Intente de nuevo; si se repite, avise a soporte.';

/**
 * Asks the printer for the Z, after the marker, so that a Z the printer closes without
 * confirming is found afterwards. Never rejects: an exception is an outcome.
 */
export async function closeFiscalDay(port: string, x: FiscalReport | null, context: ZClosingContext): Promise<ZCloseOutcome> {
  try {
    // Without the marker a Z the printer closes silently would read as not done and be
    // offered again: no marker, no Z. Without an X report it is an attempt of no known machine.
    const lastZ = x && /^\d+$/.test(x.lastZNumber.trim()) ? Number(x.lastZNumber.trim()) : 0;
    try {
      await markZInProgress(x?.machineSerial ?? '', lastZ);
    } catch (e) {
      console.error('[fiscal] no se pudo anotar la marca del Z en curso; no se pidió el Z:', e);
      return { kind: 'sin-marca', message: Z_SIN_MARCA };
    }
    const closed = await closeZReport(port);
    if (closed.ok) {
      const record = await recordFiscalZ(closed.report, context);
      await clearZInProgress();
      return { kind: 'cerrado', report: closed.report, ...record };
    }
    const settled = await reconcileZClose(port, context);
    if (settled.estado === 'recuperado') {
      const { report, synced, rechazo } = settled;
      return { kind: 'recuperado', report, synced, ...(rechazo ? { rechazo } : {}) };
    }
    if (settled.estado === 'desconocido') return { kind: 'desconocido', message: closed.message };
    return { kind: 'rechazado', message: closed.message };
  } catch (e) {
    console.error('[fiscal] el cierre Z no terminó:', e);
    return { kind: 'error', message: errorText(e, 'error desconocido') };
  }
}

export const zUnknownText = (message: string): string =>
  `No se sabe si el cierre Z salió (${inSentence(message)}). Revise el papel y vuelva a abrir esta ventana con la impresora conectada: `
  + 'el sistema le pregunta a la máquina. No haga otro Z mientras tanto.';

export const zErrorText = (message: string): string =>
  `No se pudo terminar el cierre Z: ${inSentence(message)}. Vuelva a abrir esta ventana: se revisa con la máquina.`;

export const zRecoveredAtOpeningText = (report: FiscalReport): string =>
  `El cierre Z N° ${zNumberText(report)} estaba en la máquina y no en este equipo: quedó anotado.`;

export const zRecoveredAfterCloseText = (report: FiscalReport): string =>
  `El cierre Z N° ${zNumberText(report)} salió aunque la impresora no lo confirmó: quedó anotado.`;

export const zResultTitle = (report: FiscalReport): string =>
  `Cierre Z N° ${zNumberText(report)} · Máquina ${report.machineSerial.trim() || '—'}`;

/** Whether the back end has the record, refused it, or will get it from the upload pass. */
export function zSyncText(result: { synced: boolean; rechazo?: string }): string {
  if (result.synced) return 'Sincronizado con el servidor.';
  if (result.rechazo) return `El servidor no aceptó el cierre Z: ${inSentence(result.rechazo)}. Quedó guardado en este equipo; avise a la oficina.`;
  return 'Guardado; se sincronizará al volver la conexión.';
}

export const preZFailedText = (reason: string): string =>
  `No se pudo armar el cuadre previo (${inSentence(reason)}). Compare el Reporte X con lo vendido del día antes de cerrar: `
  + 'después del Z ya no hay contra qué comparar.';

export const notUploadedText = (n: number): string =>
  `${n} documento(s) de esta caja todavía no subieron: el cuadre del servidor no los incluye y pueden aparecer como diferencia. `
  + 'Suben solos al volver la conexión.';

const brokenSince = new Intl.DateTimeFormat('es-VE', {
  day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', timeZone: 'America/Caracas',
});

/** "Z pendiente por avería desde el 17/12/2026, 08:15 p. m." */
export function brokenSinceText(fecha: string): string {
  const ms = Date.parse(fecha);
  return `Z pendiente por avería desde el ${Number.isNaN(ms) ? fecha : brokenSince.format(new Date(ms))}.`;
}

export const brokenMarkedText = (enviada: boolean): string =>
  'La máquina quedó registrada como averiada: el Z de lo que emitió lo cubre el primer Z cuando se repare. Desde ahora se factura '
  + 'en contingencia, o se emite el comprobante no fiscal por la ticketera.'
  + (enviada ? '' : ' Sin conexión: el aviso se manda en cuanto vuelva la red.');

/** The window event that opens the Z dialog from anywhere (the opening screen's «Emitir el cierre Z»). */
export const EVENT_OPEN_Z_CLOSE = 'velto:open-z-close';

export function openZClosing(): void {
  window.dispatchEvent(new CustomEvent(EVENT_OPEN_Z_CLOSE));
}
