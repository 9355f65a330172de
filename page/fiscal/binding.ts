// Whether the connected fiscal printer is the one bound to this till, and binding it
// while an administrator has pairing open. The serial verified last is kept for the
// page's life: a till checks its printer once, not before every document.
import { bindFiscalPrinter, fetchMyTerminal } from '../session/terminal-api';
import type { FiscalTurn } from './queue';
import { readFiscalReport } from './reports';
import { getPairedFiscalSerial, loadFiscalPrinterSettings, saveFiscalPrinterSettings, setPairedFiscalSerial } from './settings';

export type FiscalSerialCheck =
  | { ok: true; serial: string; bound?: true }
  | { ok: false; reason: 'read-failed' | 'mismatch' | 'no-pairing'; message: string; serial?: string };

export const PAIRING_WINDOW_MS = 30 * 60_000;

let verifiedSerial: string | null = null;

/** The serial verified in this page's life, or null before the first check. */
export function verifiedFiscalSerial(): string | null {
  return verifiedSerial;
}

/** The next document verifies the printer again (another one may be connected). */
export function forgetVerifiedSerial(): void {
  verifiedSerial = null;
}

/** Tests only: forget the serial verified in this page's life. */
export const forgetVerifiedSerialForTests = forgetVerifiedSerial;

export async function readMachineSerial(port: string, turn?: FiscalTurn): Promise<{ ok: true; serial: string } | { ok: false; message: string }> {
  const read = await readFiscalReport(port, 'X', turn);
  if (!read.ok) return { ok: false, message: read.message };
  const serial = read.report.machineSerial.trim().toUpperCase();
  return serial ? { ok: true, serial } : { ok: false, message: 'La impresora no devolvió su número de serie.' };
}

const normalSerial = (value: unknown): string | null =>
  typeof value === 'string' && value.trim() !== '' ? value.trim().toUpperCase() : null;

function armedNow(armedAt: unknown, now: number): boolean {
  if (typeof armedAt !== 'string' || armedAt === '') return false;
  const at = Date.parse(armedAt);
  return Number.isFinite(at) && now - at <= PAIRING_WINDOW_MS;
}

/** What the back end expects, mirrored into the settings; the stored serial when it cannot be asked. */
async function expectedBinding(): Promise<{ expected: string | null; armed: boolean }> {
  let terminal: Awaited<ReturnType<typeof fetchMyTerminal>>;
  try {
    terminal = await fetchMyTerminal();
  } catch (cause) {
    console.warn('[impresora fiscal] sin back end para verificar la vinculación:', cause instanceof Error ? cause.message : cause);
    return { expected: await getPairedFiscalSerial(), armed: false };
  }
  const expected = normalSerial(terminal.fiscalPrinterSerial);
  const armed = armedNow(terminal.fiscalPairingArmedAt, Date.now());
  await setPairedFiscalSerial(expected);
  try {
    const settings = await loadFiscalPrinterSettings();
    const igtf = terminal.fiscalIgtfEnabled === true;
    if (settings.igtfEnabled !== igtf) {
      await saveFiscalPrinterSettings({ enabled: true, port: settings.port, igtfEnabled: igtf });
    }
  } catch (cause) {
    console.warn('[impresora fiscal] no se guardó el IGTF de la caja:', cause instanceof Error ? cause.message : cause);
  }
  return { expected, armed };
}

const ADMIN_PATH = 'en el administrativo (Organización → Terminales POS → esta caja, «Impresora fiscal»)';
const TILL_STEP = 'y después «Verificar y vincular» acá, con Ctrl+Alt+I → «Impresora fiscal».';

/** Checks (and, with pairing open, binds) the connected printer; `force` forgets the serial verified earlier. */
export async function verifyFiscalSerial(port: string, options: { force?: boolean; turn?: FiscalTurn } = {}): Promise<FiscalSerialCheck> {
  if (options.force) verifiedSerial = null;
  else if (verifiedSerial !== null) return { ok: true, serial: verifiedSerial };

  const { expected, armed } = await expectedBinding();
  const read = await readMachineSerial(port, options.turn);
  if (!read.ok) return { ok: false, reason: 'read-failed', message: read.message };
  const serial = read.serial;

  if (serial === expected) {
    verifiedSerial = serial;
    return { ok: true, serial };
  }
  if (armed) {
    try {
      const answer = await bindFiscalPrinter(serial);
      await setPairedFiscalSerial(answer.serial);
      verifiedSerial = answer.serial;
      return { ok: true, serial: answer.serial, bound: true };
    } catch (cause) {
      const message = cause instanceof Error && cause.message ? cause.message : 'No se pudo vincular la impresora fiscal.';
      return { ok: false, reason: expected ? 'mismatch' : 'no-pairing', message, serial };
    }
  }
  if (expected) {
    return {
      ok: false,
      reason: 'mismatch',
      serial,
      message: `La impresora conectada (serial ${serial}) no es la vinculada a esta caja (${expected}). Si se reemplazó la impresora, pida al administrador que pulse «Re-emparejar» ${ADMIN_PATH} ${TILL_STEP}`,
    };
  }
  return {
    ok: false,
    reason: 'no-pairing',
    serial,
    message: `Esta caja no tiene impresora fiscal vinculada. Pida al administrador que pulse «Habilitar emparejamiento» ${ADMIN_PATH} ${TILL_STEP}`,
  };
}
