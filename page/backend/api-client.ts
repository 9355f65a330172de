// `apiClient`: the page's one HTTP client to the back end. It adds the bearer
// token and the terminal key, refreshes an expired token once for every request
// waiting on it, unpairs the till when the back end no longer knows its key
// (after a second look), and rewrites every failure's message into Spanish.
import axios, { isAxiosError, type AxiosError, type InternalAxiosRequestConfig } from 'axios';
import { appConfig } from './app-config';
import { API_ENDPOINTS } from './endpoints';
import { isNetworkError } from './errors';
import { messageFromResponse, OFFLINE_MESSAGE } from './messages';
import { clearTerminalPairing, getCachedApiKey, setCachedApiKey } from '../session/pairing-store';
import { ACCESS_TOKEN_KEY, EXPIRES_AT_KEY, REFRESH_TOKEN_KEY, clearStoredTokens, readStored, writeStored } from '../session/token-storage';

declare module 'axios' {
  interface AxiosRequestConfig {
    /** Already repeated once (or a second look): skips the terminal check and the refresh. */
    _retry?: boolean;
  }
}

/** Every request, the token refresh included: a hung server must not hang the page. */
export const REQUEST_TIMEOUT_MS = 12_000;
/** Wait before asking again whether the back end really dropped the terminal key. */
export const REVOCATION_RECHECK_MS = 2_500;

const TERMINAL_HEADER = 'X-Terminal-Api-Key';
const KEY_NOT_RECOGNISED = ['apikey', 'api key', 'terminal'];
// Requests whose body holds a password, PIN or token: never kept on a rejected failure.
// Change and refunds by mobile payment carry the supervisor's PIN in `autorizacion`.
const SECRET_BODY_PATHS = [
  API_ENDPOINTS.auth.login, API_ENDPOINTS.auth.refresh, API_ENDPOINTS.authPin.verifyPin, API_ENDPOINTS.paymentValidations.vueltos,
];

interface ClientSettings {
  apiUrl: string;
  timeoutMs: number;
  recheckDelayMs: number;
  reloadPage: () => void;
}

const settings: ClientSettings = {
  apiUrl: appConfig.apiUrl,
  timeoutMs: REQUEST_TIMEOUT_MS,
  recheckDelayMs: REVOCATION_RECHECK_MS,
  reloadPage: () => window.location.reload(),
};

/** A creating post under its key: the back end creates once per key, so a post repeated after a crash creates nothing new. */
export const idempotent = (key: string) => ({ headers: { 'Idempotency-Key': key } });

export const apiClient = axios.create({
  baseURL: settings.apiUrl,
  timeout: settings.timeoutMs,
  headers: { 'Content-Type': 'application/json' },
});

let refreshInFlight: Promise<string> | null = null;

/** Tests only: another back end, shorter limits, a stand-in for the page reload; forgets session state. */
export function configureClientForTests(changes: Partial<ClientSettings>): void {
  Object.assign(settings, changes);
  apiClient.defaults.baseURL = settings.apiUrl;
  apiClient.defaults.timeout = settings.timeoutMs;
  refreshInFlight = null;
  setDefaultAuthorization(null);
}

/** The default "Authorization" of every request (sign-in, restore and refresh set it). */
export function setDefaultAuthorization(accessToken: string | null): void {
  if (accessToken) apiClient.defaults.headers.common.Authorization = `Bearer ${accessToken}`;
  else delete apiClient.defaults.headers.common.Authorization;
}

apiClient.interceptors.request.use((config) => {
  if (!config.headers.has('Authorization')) {
    const token = readStored(ACCESS_TOKEN_KEY);
    if (token) config.headers.set('Authorization', `Bearer ${token}`);
  }
  if (!config.headers.has(TERMINAL_HEADER)) {
    const key = getCachedApiKey();
    if (key) config.headers.set(TERMINAL_HEADER, key);
  }
  return config;
});

apiClient.interceptors.response.use(undefined, async (error: unknown) => {
  if (!isAxiosError(error) || !error.config) throw error;
  const config = error.config;
  const status = error.response?.status;

  if (status === 401 && config.headers.has(TERMINAL_HEADER) && !config._retry) {
    const message = lowerMessage(error.response?.data);
    if (message.includes('desactivada')) throw redacted(error); // a deactivated till: nothing to refresh or clear
    if (mentionsTerminalKey(message)) {
      await unpairIfKeyRevoked();
      throw redacted(error);
    }
  }

  if (status === 401 && !config._retry && !isSessionPath(config.url) && readStored(REFRESH_TOKEN_KEY)) {
    config._retry = true;
    let token: string;
    try {
      token = await sharedRefresh();
    } catch (refreshError) {
      // Only a refusal ends the session: a refresh lost to the network or a failing
      // server keeps the tokens, and the caller sees a retryable failure (offline).
      if (!isRefusal(refreshError)) throw finished(refreshError);
      endSession();
      throw finished(error);
    }
    config.headers.set('Authorization', `Bearer ${token}`);
    return apiClient.request(config); // its own failure comes back already finished
  }

  if (status === 401) endSession();
  throw finished(error);
});

function sharedRefresh(): Promise<string> {
  if (!refreshInFlight) {
    const attempt = refreshAccessToken().finally(() => {
      if (refreshInFlight === attempt) refreshInFlight = null;
    });
    refreshInFlight = attempt;
  }
  return refreshInFlight;
}

class RefreshRefused extends Error {}

/** Outside `apiClient` (none of its steps), with the same time limit. */
async function refreshAccessToken(): Promise<string> {
  const refreshToken = readStored(REFRESH_TOKEN_KEY);
  if (!refreshToken) throw new RefreshRefused('Sin refresh token');
  const response = await axios.post<unknown>(
    `${settings.apiUrl}${API_ENDPOINTS.auth.refresh}`,
    {},
    {
      timeout: settings.timeoutMs,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${refreshToken}` },
    },
  );
  const answer = (typeof response.data === 'object' && response.data !== null ? response.data : {}) as Record<string, unknown>;
  if (typeof answer.token !== 'string' || !answer.token) throw new Error('Refresh sin token');
  writeStored(ACCESS_TOKEN_KEY, answer.token);
  if (typeof answer.refreshToken === 'string' && answer.refreshToken) writeStored(REFRESH_TOKEN_KEY, answer.refreshToken);
  if (answer.tokenExpires !== undefined && answer.tokenExpires !== null) writeStored(EXPIRES_AT_KEY, String(answer.tokenExpires));
  setDefaultAuthorization(answer.token);
  return answer.token;
}

function isRefusal(e: unknown): boolean {
  if (e instanceof RefreshRefused) return true;
  const status = isAxiosError(e) ? e.response?.status : undefined;
  return status !== undefined && status >= 400 && status < 500;
}

function endSession(): void {
  clearStoredTokens();
  setDefaultAuthorization(null);
}

/**
 * A 401 naming the key may be a server restarting with half its data: look again
 * after a pause, and unpair only when the second answer says the same.
 */
async function unpairIfKeyRevoked(): Promise<void> {
  console.warn('[api]', `el servidor no reconoce la clave de la terminal; se pregunta otra vez en ${settings.recheckDelayMs} ms`);
  await new Promise((done) => setTimeout(done, settings.recheckDelayMs));
  let revoked = false;
  try {
    await apiClient.get(API_ENDPOINTS.terminals.me, { _retry: true });
  } catch (second) {
    revoked = isAxiosError(second) && second.response?.status === 401 && mentionsTerminalKey(lowerMessage(second.response.data));
  }
  if (!revoked) return;
  console.error('[api]', 'el servidor revocó la clave de la terminal: se borra el emparejamiento y se recarga la página');
  try {
    await clearTerminalPairing();
  } catch (cause) {
    console.error('[api]', 'no se pudo borrar .pairing.dat:', cause instanceof Error ? cause.message : cause);
  }
  try {
    setCachedApiKey(null);
  } catch {
    // Nothing to undo: the reload starts from the (cleared) store anyway.
  }
  settings.reloadPage();
}

/** The body's `message`, lower-cased; anything that is not text reads as empty. */
function lowerMessage(body: unknown): string {
  const message = typeof body === 'object' && body !== null ? (body as { message?: unknown }).message : undefined;
  return typeof message === 'string' ? message.toLowerCase() : '';
}

const mentionsTerminalKey = (message: string): boolean => KEY_NOT_RECOGNISED.some((word) => message.includes(word));

function pathOf(url: string | undefined): string {
  return (url ?? '').split(/[?#]/)[0] ?? '';
}

function isSessionPath(url: string | undefined): boolean {
  const path = pathOf(url);
  return path.endsWith(API_ENDPOINTS.auth.refresh) || path.endsWith(API_ENDPOINTS.auth.login);
}

/** The message rewritten for the operator, secrets removed: what every rejection carries. */
function finished(e: unknown): unknown {
  if (!isAxiosError(e)) return e;
  if (e.response) e.message = messageFromResponse(e.response.data, e.response.status);
  else if (isNetworkError(e)) e.message = OFFLINE_MESSAGE;
  return redacted(e);
}

/** Callers log failures: no password, PIN, token or terminal key may ride along. */
function redacted<E extends AxiosError>(e: E): E {
  const config: InternalAxiosRequestConfig | undefined = e.config;
  if (!config) return e;
  if (SECRET_BODY_PATHS.some((path) => pathOf(config.url).endsWith(path))) config.data = undefined;
  for (const name of ['Authorization', TERMINAL_HEADER]) {
    if (config.headers.has(name)) config.headers.set(name, '[oculto]');
  }
  return e;
}

/** One line for a log: method, path, status or code, message. Never a body or a header. */
export function describeBackendFailure(e: unknown): string {
  if (!isAxiosError(e)) return e instanceof Error ? e.message : String(e);
  const where = `${(e.config?.method ?? '?').toUpperCase()} ${pathOf(e.config?.url)}`;
  return `${where} → ${e.response?.status ?? e.code ?? 'sin respuesta'}: ${e.message}`;
}
