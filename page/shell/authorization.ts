// What the supervisor-PIN dialog decides: which permissions an operation needs, who
// must give the PIN, and whether a PIN passes (local hashes first, then the back end),
// with a growing wait after refused PINs. The PIN is never logged or stored here.
import { anotarAutorizacion } from '../local-db/card-journal';
import { countLocalSupervisors } from '../local-db/staff';
import { verifyPinLocally, type PinCheck } from '../session/local-credentials';
import { AttemptThrottle, esperaTexto, type ThrottleRule } from '../session/attempt-throttle';
import { isNetworkError } from '../backend/errors';
import { verifyPinOnServer, type PinVerdict } from '../session/supervisor-pin-api';

export interface AutorizacionPedida {
  permission: string;
  reason: string;
}

/** Who must give the PIN, as it reads after "Pida el PIN ". */
export const WHO_AUTHORIZES: Readonly<Record<string, string>> = {
  'controlados.dispense': 'al farmacéutico regente',
  'admin.config': 'al administrador o a soporte técnico',
  'equipos.install': 'al administrador o a soporte técnico',
  'pos.void': 'a un supervisor',
  'pos.discount.override': 'a un supervisor',
  'pos.line.remove': 'a un supervisor',
  'cash.adjust': 'a un supervisor',
  'pos.vuelto': 'a un supervisor',
};
const QUIEN_AUTORIZA_SI_NO = 'a un supervisor autorizado';

export const TEXTO_SESION_INVALIDA = 'Sesión inválida.';
export const TEXTO_PIN_MAL_FORMADO = 'El PIN debe tener entre 4 y 6 dígitos numéricos.';
export const TEXTO_PIN_INCORRECTO_O_NO_CONFIGURADO = 'PIN incorrecto o no configurado.';
export const TEXTO_PIN_INCORRECTO = 'PIN incorrecto.';
export const TEXTO_SIN_SUPERVISORES_NI_RED =
  'Este equipo todavía no tiene los PIN de los supervisores y no hay conexión. Vuelva a intentarlo cuando haya internet.';
export const TEXTO_SIN_PERMISO_INDICADO =
  'Esta operación no indica qué permiso necesita, así que no se puede autorizar. Avise a soporte técnico.';

export const textoSinAutoridad = (permiso: string | undefined): string =>
  `Este PIN no tiene autoridad para esta operación. Pida el PIN ${quienDebeAutorizar(permiso)}.`;

export function quienDebeAutorizar(permiso: string | undefined): string {
  return (permiso !== undefined && WHO_AUTHORIZES[permiso]) || QUIEN_AUTORIZA_SI_NO;
}

/** Whose PIN the prompt asks for. */
export function deQuienEsElPin(permiso: string | undefined): string {
  if (permiso === 'admin.config' || permiso === 'equipos.install') return 'administrador o soporte técnico';
  if (permiso === 'controlados.dispense') return 'farmacéutico regente';
  return 'supervisor';
}

/** The operation's permissions: those of `autorizaciones` when not empty, else `requiredPermission`. */
export function permisosRequeridos(props: {
  requiredPermission?: string;
  autorizaciones?: ReadonlyArray<AutorizacionPedida>;
}): string[] {
  if (props.autorizaciones && props.autorizaciones.length > 0) return props.autorizaciones.map((a) => a.permission);
  return props.requiredPermission !== undefined ? [props.requiredPermission] : [];
}

/** Every operation must name what it needs: a blank permission would let any PIN through. */
export const permisosBienIndicados = (permisos: readonly string[]): boolean =>
  permisos.length > 0 && permisos.every((p) => typeof p === 'string' && p.trim() !== '');

/** The permission that names who must authorise: the controlled-drug one above all, else the first. */
export function permisoQueNombra(permisos: readonly string[]): string | undefined {
  return permisos.includes('controlados.dispense') ? 'controlados.dispense' : permisos[0];
}

/** The rows the journal gets for an accepted PIN: one per permission asked. */
export function filasDeAutorizacion(props: {
  reason: string;
  requiredPermission?: string;
  autorizaciones?: ReadonlyArray<AutorizacionPedida>;
}): AutorizacionPedida[] {
  if (props.autorizaciones && props.autorizaciones.length > 0) return props.autorizaciones.map((a) => ({ ...a }));
  return [{ permission: props.requiredPermission ?? '', reason: props.reason }];
}

export type Decision =
  | { tipo: 'aceptado'; authorizedBy: string | null }
  /** Shown on the dialog's error line; the field is emptied and focused again. */
  | { tipo: 'rechazado'; error: string }
  /** The back end answered with an error: shown as a toast. */
  | { tipo: 'error-servidor'; mensaje: string };

export interface PinChecks {
  verifyPinLocally(pin: string, requiredPermission?: string): Promise<PinCheck>;
  verifyPinOnServer(cashierId: string, pin: string): Promise<PinVerdict>;
  countLocalSupervisors(): Promise<number>;
}

export const realPinChecks: PinChecks = { verifyPinLocally, verifyPinOnServer, countLocalSupervisors };

const PIN_SHAPE = /^\d{4,6}$/;

const holdsAll = (held: readonly string[], needed: readonly string[]) => needed.every((p) => held.includes(p));

/**
 * Decides one submitted PIN. Shape and session are checked before any hash is
 * compared or any request sent. Throws when `permisos` is empty: an operation that
 * names no permission is a programming error, never a pass for any PIN.
 */
export async function decidirPin(
  input: { pin: string; cashierId: string | null | undefined; permisos: readonly string[] },
  checks: PinChecks = realPinChecks,
): Promise<Decision> {
  const { pin, cashierId, permisos } = input;
  if (!permisosBienIndicados(permisos)) throw new Error('AuthorizationDialog: la operación no indica ningún permiso requerido');
  if (!cashierId) return { tipo: 'rechazado', error: TEXTO_SESION_INVALIDA };
  if (!PIN_SHAPE.test(pin)) return { tipo: 'rechazado', error: TEXTO_PIN_MAL_FORMADO };
  const sinAutoridad = textoSinAutoridad(permisoQueNombra(permisos));

  const local = await checks.verifyPinLocally(pin, permisos[0]);
  if (local.valid) {
    return holdsAll(local.permissions, permisos)
      ? { tipo: 'aceptado', authorizedBy: local.userId }
      : { tipo: 'rechazado', error: sinAutoridad };
  }
  if (local.insufficientPermission) return { tipo: 'rechazado', error: sinAutoridad };

  let verdict: PinVerdict;
  try {
    verdict = await checks.verifyPinOnServer(cashierId, pin);
  } catch (error) {
    if (!isNetworkError(error)) {
      return { tipo: 'error-servidor', mensaje: error instanceof Error && error.message ? error.message : 'Algo salió mal' };
    }
    const supervisors = await checks.countLocalSupervisors();
    return { tipo: 'rechazado', error: supervisors === 0 ? TEXTO_SIN_SUPERVISORES_NI_RED : TEXTO_PIN_INCORRECTO };
  }
  if (!verdict.valid) return { tipo: 'rechazado', error: TEXTO_PIN_INCORRECTO_O_NO_CONFIGURADO };
  return holdsAll(verdict.permissions, permisos)
    ? { tipo: 'aceptado', authorizedBy: verdict.userId }
    : { tipo: 'rechazado', error: sinAutoridad };
}

/**
 * After a few refused PINs every further try waits longer (5 s doubling up to
 * 5 minutes), kept in browser storage across reopenings and reloads: a 4-digit PIN
 * cannot be tried through at the counter. Nothing of the PIN is stored.
 */
export const PIN_THROTTLE_RULE: ThrottleRule = { freeFailures: 3, baseMs: 5_000, capMs: 5 * 60_000, forgetAfterMs: 60 * 60_000 };
export const PIN_THROTTLE_STORAGE_KEY = 'pos-pin-attempts';
// One count for the whole till: whoever types, the PIN space is the same.
const THROTTLE_KEY = 'pin-de-supervisor';

export interface AutorizarOptions {
  checks?: PinChecks;
  now?: () => number;
}

/** Refusals that tested a PIN and found it wanting; the others taught nothing about it. */
const contaleComoFallo = (d: Decision): boolean =>
  d.tipo === 'rechazado' && d.error !== TEXTO_PIN_MAL_FORMADO && d.error !== TEXTO_SESION_INVALIDA && d.error !== TEXTO_SIN_SUPERVISORES_NI_RED;

/** `decidirPin` behind the growing wait: while waiting, no PIN is tested at all. */
export async function autorizarPin(
  input: { pin: string; cashierId: string | null | undefined; permisos: readonly string[] },
  options: AutorizarOptions = {},
): Promise<Decision> {
  const throttle = new AttemptThrottle(PIN_THROTTLE_STORAGE_KEY, PIN_THROTTLE_RULE, options.now ?? Date.now);
  if (!permisosBienIndicados(input.permisos)) throw new Error('AuthorizationDialog: la operación no indica ningún permiso requerido');
  const waitMs = throttle.remainingMs(THROTTLE_KEY);
  if (waitMs > 0 && PIN_SHAPE.test(input.pin)) return { tipo: 'rechazado', error: esperaTexto(waitMs) };
  const decision = await decidirPin(input, options.checks ?? realPinChecks);
  if (decision.tipo === 'aceptado') throttle.recordSuccess(THROTTLE_KEY);
  else if (contaleComoFallo(decision)) {
    const wait = throttle.recordFailure(THROTTLE_KEY);
    if (wait > 0 && decision.tipo === 'rechazado') return { tipo: 'rechazado', error: `${decision.error} ${esperaTexto(wait)}` };
  }
  return decision;
}

/** Journals one row per permission; a failure is logged by the store and never undoes the authorisation. */
export async function anotarAutorizaciones(
  filas: readonly AutorizacionPedida[],
  authorizedBy: string | null,
  cashierId: string | null,
): Promise<void> {
  for (const fila of filas) {
    await anotarAutorizacion({ permission: fila.permission || null, reason: fila.reason, authorizedBy, cashierId });
  }
}
