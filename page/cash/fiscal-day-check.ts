// Before a shift opens: does the fiscal printer still hold a day of sales without its
// Z close? The printer's X report says whether anything is accumulated; the till's own
// last fiscal document says since when. No result blocks the opening.
import { findUltimoDocumentoFiscal } from '../local-db/offline-tickets';
import { todayInCaracas } from '../model/caracas-date';
import { fetchContingencia } from '../fiscal/contingency';
import { readFiscalReport, type FiscalReportResult } from '../fiscal/reports';
import { getPairedFiscalSerial, loadFiscalPrinterSettings } from '../fiscal/settings';

export type FiscalDayResult =
  | { kind: 'sin-maquina' }
  | { kind: 'al-dia' }
  | { kind: 'pendiente-por-averia'; fallaEl: string | null }
  | { kind: 'sin-confirmar'; texto: string }
  | { kind: 'vencido'; fecha: string | null; dias: number; numero: string | null; porAveria: boolean; fallaEl: string | null };

/** What the back end says of the machine: out of order ("averiada") or repaired with a Z pending. */
export interface ContingencyState {
  estado?: string | null;
  failedAt?: string | null;
  zPendiente?: { estado?: string | null; fallaEl?: string | null } | null;
}

export interface FiscalDaySources {
  printer(): Promise<{ enabled: boolean; port: string | null }>;
  contingency(): Promise<ContingencyState | null>;
  readX(port: string): Promise<FiscalReportResult>;
  pairedSerial(): Promise<string | null>;
  lastDocument(serial: string, terminalId: string): Promise<{ iso: string; numero: string } | null>;
  now(): Date;
}

/** The till's fiscal printer as its settings say now: in use only when enabled with a port. */
export async function tillFiscalPrinter(): Promise<{ enabled: boolean; port: string | null }> {
  const s = await loadFiscalPrinterSettings();
  return { enabled: s.enabled, port: s.port || null };
}

export const realFiscalDaySources: FiscalDaySources = {
  printer: tillFiscalPrinter,
  // No context (no network, a refusal): the printer's own report decides.
  contingency: fetchContingencia,
  readX: (port) => readFiscalReport(port, 'X'),
  pairedSerial: getPairedFiscalSerial,
  lastDocument: findUltimoDocumentoFiscal,
  now: () => new Date(),
};

const NO_LEIDA = 'No se pudo leer la impresora fiscal, así que no se pudo verificar si quedó un día sin cerrar. ';
export const SIN_REGISTRO =
  'La impresora tiene ventas acumuladas sin cerrar, pero este equipo no tiene registro de cuándo se emitieron. Revise si corresponde hacer el cierre Z.';
export const FECHA_ILEGIBLE = 'La fecha del último documento fiscal registrado no se pudo leer.';
export const CONSULTA_FALLIDA = 'No se pudo consultar la impresora fiscal.';

function unreadText(message: string | undefined): string {
  if (!message) return 'La impresora fiscal no contestó, así que no se pudo verificar si quedó un día sin cerrar.';
  if (message.startsWith('La impresora fiscal') || message.startsWith('Otro programa')) return NO_LEIDA + message;
  return `${NO_LEIDA}La impresora dijo: ${message}`;
}

const isState = (value: string | null | undefined, wanted: string) => (value ?? '').toLowerCase() === wanted;

/** "YYYY-MM-DD" of a stored instant in Caracas; SQLite's "YYYY-MM-DD HH:MM:SS" is UTC. */
function caracasDateOf(text: string): string | null {
  if (/^\d{4}-\d{2}-\d{2}$/.test(text)) return text;
  const iso = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}(:\d{2})?$/.test(text) ? `${text.replace(' ', 'T')}Z` : text;
  const ms = Date.parse(iso);
  return Number.isNaN(ms) ? null : todayInCaracas(new Date(ms));
}

/** Whole days between two calendar dates, both taken at noon so no clock change moves them. */
const noon = (date: string) => Date.parse(`${date}T12:00:00Z`);

export async function fiscalDayCheck(terminalId: string, sources: FiscalDaySources = realFiscalDaySources): Promise<FiscalDayResult> {
  try {
    const printer = await sources.printer();
    if (!printer.enabled || !printer.port) return { kind: 'sin-maquina' };
    const contingency = await sources.contingency();
    const fallaEl = contingency?.zPendiente?.fallaEl ?? contingency?.failedAt ?? null;
    if (isState(contingency?.estado, 'averiada') || isState(contingency?.zPendiente?.estado, 'averiada')) {
      return { kind: 'pendiente-por-averia', fallaEl };
    }
    const read = await sources.readX(printer.port);
    if (!read.ok) console.warn('[z-diario] no se pudo leer el Reporte X:', printer.port, read.message);
    if (!read.ok) return { kind: 'sin-confirmar', texto: unreadText(read.message) };
    const accumulated = read.report.totalSalesGross + read.report.totalDevolution;
    if (!(accumulated > 0)) return { kind: 'al-dia' };
    const serial = read.report.machineSerial.trim() || (await sources.pairedSerial()) || '';
    const last = await sources.lastDocument(serial, terminalId);
    if (!last) return { kind: 'sin-confirmar', texto: SIN_REGISTRO };
    const fecha = caracasDateOf(last.iso);
    if (!fecha) return { kind: 'sin-confirmar', texto: FECHA_ILEGIBLE };
    const today = todayInCaracas(sources.now());
    if (fecha >= today) return { kind: 'al-dia' };
    const dias = Math.round((noon(today) - noon(fecha)) / 86_400_000);
    return { kind: 'vencido', fecha, dias, numero: last.numero || null, porAveria: isState(contingency?.zPendiente?.estado, 'reparada'), fallaEl };
  } catch (failure) {
    console.warn('[z-diario] la verificación del día fiscal falló:', failure instanceof Error ? failure.message : failure);
    return { kind: 'sin-confirmar', texto: CONSULTA_FALLIDA };
  }
}

const longDate = new Intl.DateTimeFormat('es-VE', { weekday: 'long', day: 'numeric', month: 'long', timeZone: 'UTC' });
const dateTime = new Intl.DateTimeFormat('es-VE', { dateStyle: 'short', timeStyle: 'short', timeZone: 'America/Caracas' });

function fallaText(fallaEl: string | null): string {
  const ms = fallaEl ? Date.parse(fallaEl) : NaN;
  return Number.isNaN(ms) ? '' : ` del ${dateTime.format(new Date(ms))}`;
}

/** What the opening screen shows for a result: a heading, a text and, when due, the Z button. */
export function fiscalDayNotice(result: FiscalDayResult): { titulo: string; texto: string; botonZ: boolean } | null {
  switch (result.kind) {
    case 'sin-maquina':
    case 'al-dia':
      return null;
    case 'sin-confirmar':
      return { titulo: '', texto: `${result.texto} La caja se puede abrir igual.`, botonZ: false };
    case 'pendiente-por-averia': {
      const ms = result.fallaEl ? Date.parse(result.fallaEl) : NaN;
      return {
        titulo: `Z pendiente por avería${Number.isNaN(ms) ? '' : ` desde el ${dateTime.format(new Date(ms))}`}.`,
        texto: 'La máquina fiscal está registrada como averiada: el Z de lo que emitió lo cubre el primer Z cuando se repare. Mientras tanto se factura en contingencia, o se emite el comprobante no fiscal por la ticketera. La caja se abre igual.',
        botonZ: false,
      };
    }
    case 'vencido': {
      if (result.porAveria) {
        return {
          titulo: 'Z pendiente por avería: la máquina ya se reparó',
          texto: `La impresora guardó en su memoria lo que facturó hasta la falla${fallaText(result.fallaEl)}. Emita ahora el cierre Z: cubre todos esos días. Si se factura antes, lo nuevo entra en el mismo Z.`,
          botonZ: true,
        };
      }
      const when = result.fecha ? `el ${longDate.format(new Date(noon(result.fecha)))}` : 'el día anterior';
      const ago = result.dias === 1 ? ' ayer' : ` hace ${result.dias} días`;
      const which = result.numero ? ` (la última, Nº ${result.numero})` : '';
      return {
        titulo: `Quedó sin cerrar ${when}`,
        texto: `La ley pide un cierre Z por cada día con ventas por la máquina fiscal, y la impresora todavía tiene lo que se facturó${ago}${which}. Si se factura hoy sin cerrarlo, los dos días entran en el mismo Z y el Libro de Ventas ya no puede separarlos.`,
        botonZ: true,
      };
    }
  }
}
