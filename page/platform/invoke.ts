// The one road from the page to the host: `invoke(cmd, args)` over the window's
// injected bridge when it exists, otherwise over the test host's HTTP bridge.
// No other page code knows either transport.
import { z } from 'zod';

// The page's content-security policy forbids eval: zod must not try to compile
// its parsers with `new Function` (the attempt alone is a policy violation).
z.config({ jitless: true });

/** A call the host refused (its Spanish text), or a bridge that could not be reached. */
export class HostError extends Error {
  override name = 'HostError';
}

/** What the window injects at document start. */
export interface VeltoIpc {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Every host event, as `{event, payload}`; answers the unlisten function. */
  listen(handler: (message: { event: string; payload: unknown }) => void): () => void;
}

declare global {
  interface Window {
    __VELTO_IPC__?: VeltoIpc;
  }
}

export type InvokeArgs = Record<string, unknown>;

/** True when the page talks to the test host over HTTP (no window bridge injected). */
export function runsOnTestHost(): boolean {
  return typeof window !== 'undefined' && !window.__VELTO_IPC__;
}

/** True when a host answers the page: the window's bridge, or the test host's token. */
export function hostBridgePresent(): boolean {
  return typeof window !== 'undefined' && (Boolean(window.__VELTO_IPC__) || hostToken() !== null);
}

/** The session key that keeps the test host's token across in-page navigation and reloads. */
export const TOKEN_STORAGE_KEY = 'velto.puente.token';

export const SIN_CONEXION = 'No hay comunicación con el equipo de la caja. Intente de nuevo.';
export const RESPUESTA_INESPERADA = 'El equipo de la caja dio una respuesta inesperada.';

export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const ipc = window.__VELTO_IPC__;
  const call = ipc ? invokeInWindow(ipc, cmd, args) : invokeOverHttp(cmd, args);
  return call as Promise<T>;
}

/** `invoke`, then the answer checked against its shape: a host that drifted from the contract fails here, calmly. */
export async function invokeAs<S extends z.ZodType>(
  schema: S,
  cmd: string,
  args: InvokeArgs = {},
): Promise<z.infer<S>> {
  const answer = await invoke(cmd, args);
  const parsed = schema.safeParse(answer);
  if (!parsed.success) {
    console.error('[puente]', `${cmd}: respuesta fuera de forma`, parsed.error.issues);
    throw new HostError(RESPUESTA_INESPERADA, { cause: parsed.error });
  }
  return parsed.data;
}

async function invokeInWindow(ipc: VeltoIpc, cmd: string, args: InvokeArgs): Promise<unknown> {
  try {
    return await ipc.invoke(cmd, args);
  } catch (reason) {
    // The host rejects with a plain string; anything else is the bridge itself failing.
    if (typeof reason === 'string') throw new HostError(reason);
    console.error('[puente]', `${cmd}: fallo del puente de la ventana`, reason);
    throw new HostError(SIN_CONEXION, { cause: reason });
  }
}

/**
 * The test host's token: taken from `?token=` when the page is opened with it
 * and kept for the tab, so later routes (which drop the query) still carry it.
 */
export function hostToken(): string | null {
  const fromUrl = new URLSearchParams(window.location.search).get('token');
  if (fromUrl) {
    try {
      window.sessionStorage.setItem(TOKEN_STORAGE_KEY, fromUrl);
    } catch {
      // Storage refused (private mode, quota): the URL still holds the token.
    }
    return fromUrl;
  }
  try {
    return window.sessionStorage.getItem(TOKEN_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** The session key that keeps a test's back-end override across reloads. */
export const BACKEND_STORAGE_KEY = 'velto.backend';

/**
 * True while a WebDriver session drives the page: the window of a test build
 * started by its driver (the release never accepts one), or a browser under test.
 */
export function drivenByWebDriver(): boolean {
  return typeof navigator !== 'undefined' && navigator.webdriver === true;
}

/**
 * Tests only: the back end named by `?backend=` at first load (an
 * http://127.0.0.1:PORT or http://localhost:PORT origin), kept for the tab like
 * the token. Taken on the test host, and in the window only while a WebDriver
 * session drives it; otherwise the back end is the build setting.
 */
export function testBackendOverride(): string | null {
  if (typeof window === 'undefined' || (window.__VELTO_IPC__ && !drivenByWebDriver())) return null;
  const fromUrl = new URLSearchParams(window.location.search).get('backend');
  if (fromUrl) {
    const origin = loopbackOrigin(fromUrl);
    if (!origin) {
      console.warn('[puente]', 'parámetro backend ignorado: no es un origen http de 127.0.0.1 o localhost');
      return null;
    }
    try {
      window.sessionStorage.setItem(BACKEND_STORAGE_KEY, origin);
    } catch {
      // Storage refused: the URL still holds it for this load.
    }
    return origin;
  }
  try {
    return loopbackOrigin(window.sessionStorage.getItem(BACKEND_STORAGE_KEY) ?? '');
  } catch {
    return null;
  }
}

function loopbackOrigin(text: string): string | null {
  const match = /^http:\/\/(127\.0\.0\.1|localhost):(\d{1,5})\/?$/.exec(text.trim());
  if (!match || Number(match[2]) < 1 || Number(match[2]) > 65535) return null;
  return `http://${match[1]}:${match[2]}`;
}

async function invokeOverHttp(cmd: string, args: InvokeArgs): Promise<unknown> {
  const token = hostToken();
  if (!token) {
    console.error('[puente]', `${cmd}: no hay token del equipo de pruebas`);
    throw new HostError(SIN_CONEXION);
  }
  let response: Response;
  try {
    response = await fetch(new URL('/ipc', window.location.href), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Velto-Token': token },
      body: JSON.stringify({ cmd, args }),
    });
  } catch (cause) {
    console.error('[puente]', `${cmd}: sin respuesta HTTP`, cause);
    throw new HostError(SIN_CONEXION, { cause });
  }
  let body: unknown;
  try {
    body = await response.json();
  } catch (cause) {
    console.error('[puente]', `${cmd}: HTTP ${response.status} sin JSON`, cause);
    throw new HostError(SIN_CONEXION, { cause });
  }
  if (response.ok && isObject(body)) {
    if ('ok' in body) return body.ok;
    if (typeof body.error === 'string') throw new HostError(body.error);
  }
  console.error('[puente]', `${cmd}: HTTP ${response.status} fuera del protocolo`);
  throw new HostError(SIN_CONEXION);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
