// The one road from the page to the host: `invoke(cmd, args)` over the window's
// injected bridge when it exists, otherwise over the test host's HTTP bridge.
// No other page code knows either transport.
import { z } from 'zod';
import { isJsonObject } from '../model/stored-json';
import { hostToken } from './test-host';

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

/** True when a host answers the page: the window's bridge, or the test host's token. */
export function hostBridgePresent(): boolean {
  return typeof window !== 'undefined' && (Boolean(window.__VELTO_IPC__) || hostToken() !== null);
}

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

/**
 * For commands that answer one JSON text: `invoke`, the text parsed, then checked
 * against its shape. A text that is not the expected object fails calmly; the
 * cause is logged under `tag`.
 */
export async function invokeJsonText<S extends z.ZodType>(
  schema: S,
  cmd: string,
  args: InvokeArgs,
  tag: string,
): Promise<z.infer<S>> {
  const answer = await invoke(cmd, args);
  let value: unknown = answer;
  if (typeof answer === 'string') {
    try {
      value = JSON.parse(answer);
    } catch (cause) {
      console.error(tag, `${cmd}: respuesta que no es JSON`, answer.slice(0, 200));
      throw new HostError(RESPUESTA_INESPERADA, { cause });
    }
  }
  const parsed = schema.safeParse(value);
  if (!parsed.success) {
    console.error(tag, `${cmd}: respuesta fuera de forma`, parsed.error.issues);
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
  if (response.ok && isJsonObject(body)) {
    if ('ok' in body) return body.ok;
    if (typeof body.error === 'string') throw new HostError(body.error);
  }
  console.error('[puente]', `${cmd}: HTTP ${response.status} fuera del protocolo`);
  throw new HostError(SIN_CONEXION);
}
