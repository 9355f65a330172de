// @vitest-environment jsdom
// invoke: which transport carries the call, how refusals and broken transports
// reach the page, and the test host's token surviving a route change.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import { HostError, invoke, invokeAs, RESPUESTA_INESPERADA, SIN_CONEXION } from './invoke';
import { TOKEN_STORAGE_KEY } from './test-host';

interface Sent {
  url: string;
  token: string | null;
  body: unknown;
}

function fakeHttpHost(answer: (sent: Sent) => Response | Promise<Response>) {
  const sent: Sent[] = [];
  const fetchFake = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const headers = new Headers(init?.headers);
    const call = { url: String(input), token: headers.get('X-Velto-Token'), body: JSON.parse(String(init?.body)) };
    sent.push(call);
    return answer(call);
  });
  vi.stubGlobal('fetch', fetchFake);
  return { sent, fetchFake };
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

beforeEach(() => {
  window.sessionStorage.clear();
  window.history.replaceState(null, '', '/');
  delete window.__VELTO_IPC__;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('window transport', () => {
  it('is used whenever the host injected it, and HTTP is never tried', async () => {
    const { fetchFake } = fakeHttpHost(() => json({ ok: 'http' }));
    const ipcInvoke = vi.fn(async () => '1.0.8');
    window.__VELTO_IPC__ = { invoke: ipcInvoke, listen: () => () => {} };
    window.history.replaceState(null, '', '/?token=t');

    await expect(invoke('app|version', { a: 1 })).resolves.toBe('1.0.8');
    expect(ipcInvoke).toHaveBeenCalledWith('app|version', { a: 1 });
    expect(fetchFake).not.toHaveBeenCalled();
  });

  it.each([
    { reason: 'Command hka_statuz not found', message: 'Command hka_statuz not found' },
    { reason: new TypeError('postMessage failed'), message: SIN_CONEXION },
  ])('a rejection $reason becomes a HostError "$message"', async ({ reason, message }) => {
    window.__VELTO_IPC__ = { invoke: () => Promise.reject(reason), listen: () => () => {} };
    const error = await invoke('hka_statuz').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HostError);
    expect((error as HostError).message).toBe(message);
  });
});

describe('test host transport', () => {
  it('posts {cmd, args} to /ipc with the token from the URL, and keeps it after the route drops it', async () => {
    const { sent } = fakeHttpHost(() => json({ ok: null }));
    window.history.replaceState(null, '', '/?token=secreto-1');
    await expect(invoke('store|save', { path: '.fiscal.dat' })).resolves.toBeNull();
    expect(window.sessionStorage.getItem(TOKEN_STORAGE_KEY)).toBe('secreto-1');

    window.history.replaceState(null, '', '/dashboard');
    await invoke('app|name');

    expect(sent).toEqual([
      { url: `${window.location.origin}/ipc`, token: 'secreto-1', body: { cmd: 'store|save', args: { path: '.fiscal.dat' } } },
      { url: `${window.location.origin}/ipc`, token: 'secreto-1', body: { cmd: 'app|name', args: {} } },
    ]);
  });

  it.each([
    { what: 'a refusal keeps the host text', answer: () => json({ error: 'Ruta no permitida: /etc/x' }), message: 'Ruta no permitida: /etc/x' },
    { what: 'a refused token is a transport failure', answer: () => json({ error: 'forbidden' }, 403), message: SIN_CONEXION },
    { what: 'a body that is not JSON', answer: () => new Response('<html>', { status: 502 }), message: SIN_CONEXION },
    { what: 'an answer outside the protocol', answer: () => json({ resultado: 1 }), message: SIN_CONEXION },
    { what: 'no connection at all', answer: () => Promise.reject(new TypeError('fetch failed')), message: SIN_CONEXION },
  ])('$what', async ({ answer, message }) => {
    fakeHttpHost(answer);
    window.history.replaceState(null, '', '/?token=t');
    const error = await invoke('fs|write_file').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HostError);
    expect((error as HostError).message).toBe(message);
  });

  it('without any token it fails calmly and sends nothing', async () => {
    const { fetchFake } = fakeHttpHost(() => json({ ok: null }));
    await expect(invoke('app|version')).rejects.toThrow(new HostError(SIN_CONEXION));
    expect(fetchFake).not.toHaveBeenCalled();
  });
});

it('invokeAs refuses an answer of the wrong shape with a calm HostError', async () => {
  fakeHttpHost(() => json({ ok: { width: '1440' } }));
  window.history.replaceState(null, '', '/?token=t');
  const error = await invokeAs(z.object({ width: z.number() }), 'window|inner_size').catch((e: unknown) => e);
  expect(error).toBeInstanceOf(HostError);
  expect((error as HostError).message).toBe(RESPUESTA_INESPERADA);
});
