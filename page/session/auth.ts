// Signing in (online, with the offline fallback against the local cashier list),
// signing out, the session's tokens, the shift mark and reading the session back.
// No password ever goes to a log or to storage; failures are logged as one line.
import { countLocalCashiers } from '../local-db/staff';
import { mayUseTheCounter } from '../model/user-record';
import { verifyCashierLocally } from './local-credentials';
import { findLocalCashSessionByTerminal } from '../local-db/shifts';
import { apiClient, describeBackendFailure, setDefaultAuthorization } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isRetryableBackendError } from '../backend/errors';
import { getTerminalPairing } from './pairing-store';
import { AttemptThrottle, esperaTexto } from './attempt-throttle';
import { setVentaEnCurso } from './revocation';
import {
  USER_CACHE_KEY,
  clearCachedUser,
  readCachedUser,
  toSessionUser,
  writeCachedUser,
  type SessionUser,
} from './session-user';
import { clearStoredTerminalSelection, readStoredTerminalSelection } from './terminal-selection';
import {
  ACCESS_TOKEN_KEY,
  EXPIRES_AT_KEY,
  REFRESH_TOKEN_KEY,
  clearStoredTokens,
  readStored,
  removeStored,
  writeStored,
} from './token-storage';

export const SESSION_EXPIRED_REASON_KEY = 'pos-session-expired-reason';
export const LAST_ACTIVITY_KEY = 'pos-last-activity-at';
export const SHIFT_AUTH_KEY = 'pos-shift-auth-at';
export const SIGN_IN_ATTEMPTS_KEY = 'pos-intentos-de-entrada';

export const SIN_TOKEN = 'La respuesta del servidor no contiene un token de acceso';
export const ROL_SIN_VENTA =
  'Su rol no puede vender en la caja («Realizar ventas»). Entre con un usuario de cajero o pídale al administrador el permiso.';
export const SIN_USUARIOS_GUARDADOS =
  'Sin conexión, y esta caja todavía no tiene guardados los usuarios para entrar sin internet. Conecte el equipo a internet y entre una vez: desde ahí también podrá entrar sin conexión.';
export const SUCURSAL_NO_AUTORIZADA = 'No tiene autorización para iniciar sesión en esta sucursal.';
export const CLAVE_LOCAL_ILEGIBLE = 'Sin conexión, y no se pudo revisar la clave en este equipo. Intente de nuevo.';

export const usuarioNoReconocido = (count: number): string =>
  `Sin conexión, esta caja no reconoce ese usuario y clave (conoce ${count} usuario(s) habilitado(s)). Si su usuario es nuevo o cambió su clave, entre cuando vuelva la conexión; si lo desactivaron, consulte con el administrador.`;

/** Wrong passwords at sign-in, per identifier; survives a reload. */
export const signInThrottle = new AttemptThrottle(SIGN_IN_ATTEMPTS_KEY);

export interface SessionTokens {
  accessToken: string;
  refreshToken?: string | null;
  expiresAt?: number | null;
}

/** With tokens: stores them and sets the client's header. Without: forgets tokens and user. */
export function setSession(tokens: SessionTokens | null): void {
  if (tokens) {
    writeStored(ACCESS_TOKEN_KEY, tokens.accessToken);
    if (tokens.refreshToken) writeStored(REFRESH_TOKEN_KEY, tokens.refreshToken);
    if (tokens.expiresAt !== undefined && tokens.expiresAt !== null) writeStored(EXPIRES_AT_KEY, String(tokens.expiresAt));
    removeStored(SESSION_EXPIRED_REASON_KEY);
    setDefaultAuthorization(tokens.accessToken);
  } else {
    clearStoredTokens();
    clearCachedUser();
    setDefaultAuthorization(null);
  }
}

/** The till's shift closed: the next reload no longer keeps the cashier signed in. */
export function clearShiftAuth(): void {
  removeStored(SHIFT_AUTH_KEY);
}

/** The sales screen says whether a sale is under way (a revoked cashier may finish it). */
export function setSaleInProgress(flag: boolean): void {
  setVentaEnCurso(flag);
}

export function recordActivity(now = Date.now()): void {
  writeStored(LAST_ACTIVITY_KEY, String(now));
}

function markSignedIn(user: SessionUser | null): void {
  if (user) writeCachedUser(user);
  const now = Date.now();
  recordActivity(now);
  writeStored(SHIFT_AUTH_KEY, String(now));
}

async function pairedBranchId(): Promise<string | undefined> {
  try {
    return (await getTerminalPairing())?.branchId || undefined;
  } catch {
    return undefined;
  }
}

/**
 * Online sign-in; when the back end cannot be reached (or fails with 5xx), the
 * password is checked against the local cashier list. Fails with a Spanish message.
 */
export async function signInWithPassword({ email, password }: { email: string; password: string }): Promise<void> {
  const wait = signInThrottle.remainingMs(email);
  if (wait > 0) throw new Error(esperaTexto(wait));
  const branchId = await pairedBranchId();
  try {
    await signInOnline(email, password, branchId);
  } catch (error) {
    if (!isRetryableBackendError(error)) throw error;
    console.warn('[sesion]', `sin servidor para entrar (${describeBackendFailure(error)}); se revisa la clave en este equipo`);
    await signInOffline(email, password, branchId);
  }
  signInThrottle.recordSuccess(email);
}

async function signInOnline(email: string, password: string, branchId: string | undefined): Promise<void> {
  let data: Record<string, unknown>;
  try {
    ({ data } = await apiClient.post<Record<string, unknown>>(API_ENDPOINTS.auth.login, { email, password, branchId }));
  } catch (error) {
    // 401/422 on the login itself: wrong user or password (or refused), counted for the wait.
    const status = getHttpStatus(error);
    if (status === 401 || status === 422) signInThrottle.recordFailure(email);
    throw error;
  }
  const answer = typeof data === 'object' && data !== null ? data : {};
  if (typeof answer.token !== 'string' || !answer.token) throw new Error(SIN_TOKEN);
  const expires = Number(answer.tokenExpires);
  setSession({
    accessToken: answer.token,
    refreshToken: typeof answer.refreshToken === 'string' ? answer.refreshToken : null,
    expiresAt: Number.isFinite(expires) && expires > 0 ? expires : null,
  });
  let record: SessionUser | null = null;
  try {
    record = toSessionUser((await apiClient.get(API_ENDPOINTS.auth.me)).data);
  } catch (error) {
    console.warn('[sesion]', `no se pudo leer el usuario tras entrar: ${describeBackendFailure(error)}`);
  }
  if (record && !mayUseTheCounter(record)) {
    setSession(null);
    throw new Error(ROL_SIN_VENTA);
  }
  markSignedIn(toSessionUser(answer.user));
}

async function signInOffline(email: string, password: string, branchId: string | undefined): Promise<void> {
  let match: Awaited<ReturnType<typeof verifyCashierLocally>>;
  try {
    match = await verifyCashierLocally(email, password);
  } catch (error) {
    console.error('[sesion]', 'no se pudo revisar la clave en la lista local:', error instanceof Error ? error.message : String(error));
    throw new Error(CLAVE_LOCAL_ILEGIBLE);
  }
  const user = match ? toSessionUser(match.user) : null;
  if (!user) {
    const count = await countLocalCashiers().catch(() => 0);
    if (count === 0) throw new Error(SIN_USUARIOS_GUARDADOS);
    signInThrottle.recordFailure(email);
    throw new Error(usuarioNoReconocido(count));
  }
  const branches = user.authorizedBranchIds ?? [];
  if (branchId && branches.length > 0 && !branches.includes(branchId)) throw new Error(SUCURSAL_NO_AUTORIZADA);
  // The role rule of the online sign-in holds offline too: going offline is no way around it.
  if (!mayUseTheCounter(user)) throw new Error(ROL_SIN_VENTA);
  markSignedIn(user);
}

/** Always ends the session here, whether or not the back end heard the logout. */
export async function signOut(): Promise<void> {
  try {
    await apiClient.post(API_ENDPOINTS.auth.logout);
  } catch (error) {
    console.warn('[sesion]', 'el servidor no confirmó el cierre de sesión; se cierra aquí igual:', describeBackendFailure(error));
  }
  setSession(null);
  clearShiftAuth();
  clearStoredTerminalSelection();
}

/** The token counts when stored and its expiry is unknown, 0 or still ahead. */
function countingToken(now: number): string | null {
  const token = readStored(ACCESS_TOKEN_KEY);
  if (!token) return null;
  const expiresAt = Number(readStored(EXPIRES_AT_KEY) ?? 0);
  return !expiresAt || !Number.isFinite(expiresAt) || expiresAt > now ? token : null;
}

/**
 * Who is signed in, asking the back end when a token counts. A back end that cannot
 * be reached leaves the cached user signed in (the cashier keeps selling).
 */
export async function readSession(now = Date.now()): Promise<SessionUser | null> {
  const token = countingToken(now);
  if (!token) {
    const cached = readCachedUser();
    if (!cached) setSession(null);
    return cached;
  }
  setDefaultAuthorization(token);
  try {
    const { data } = await apiClient.get(API_ENDPOINTS.auth.me);
    const user = toSessionUser(data);
    if (!user) throw new Error('auth.me: registro de usuario sin id');
    writeCachedUser(user);
    return user;
  } catch (error) {
    if (isRetryableBackendError(error)) return readCachedUser();
    console.warn('[sesion]', `la sesión guardada ya no vale: ${describeBackendFailure(error)}`);
    setSession(null);
    return null;
  }
}

export type ShiftState = 'unknown' | 'open' | 'closed';

function hasBrowserStorage(): boolean {
  try {
    return typeof globalThis.localStorage !== 'undefined' && globalThis.localStorage !== null;
  } catch {
    return false;
  }
}

export async function readShiftState(): Promise<ShiftState> {
  if (!hasBrowserStorage()) return 'unknown';
  const terminalId = readStoredTerminalSelection()?.terminal?.id;
  if (!terminalId) return 'unknown';
  try {
    const shift = await findLocalCashSessionByTerminal(terminalId);
    return shift?.status?.toLowerCase() === 'open' ? 'open' : 'closed';
  } catch (error) {
    console.warn('[sesion]', 'no se pudo leer el turno local:', error instanceof Error ? error.message : String(error));
    return 'unknown';
  }
}

/**
 * At page load: a stored session is kept when a cashier signed in during this shift
 * or the shift is not known to be closed; otherwise it is cleared.
 */
export async function mayRestoreSession(): Promise<boolean> {
  const stored = Boolean(readStored(ACCESS_TOKEN_KEY) || readStored(USER_CACHE_KEY));
  if (stored && (readStored(SHIFT_AUTH_KEY) || (await readShiftState()) !== 'closed')) return true;
  setSession(null);
  return false;
}
