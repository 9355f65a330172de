// Events from the host: `listen(event, handler) -> unlisten`. In the window the
// injected bridge delivers them; on the test host one EventSource on /events
// serves every listener of the page.
import { hostToken } from './test-host';

export type EventHandler<T = unknown> = (payload: T) => void;
export type Unlisten = () => void;

const handlers = new Map<string, Set<EventHandler>>();
let detach: (() => void) | null = null;

export function listen<T = unknown>(event: string, handler: EventHandler<T>): Unlisten {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  // A distinct wrapper per call, so the same function listened twice unlistens once each.
  const entry: EventHandler = (payload) => handler(payload as T);
  set.add(entry);
  if (!detach) detach = attach();

  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    const current = handlers.get(event);
    current?.delete(entry);
    if (current?.size === 0) handlers.delete(event);
    if (handlers.size === 0 && detach) {
      detach();
      detach = null;
    }
  };
}

function deliver(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      // One failing screen must not keep the event from the others.
      console.error('[eventos]', event, error);
    }
  }
}

function attach(): () => void {
  const ipc = window.__VELTO_IPC__;
  if (ipc) return ipc.listen(({ event, payload }) => deliver(event, payload ?? null));

  const token = hostToken();
  if (!token) {
    console.error('[eventos]', 'no hay token del equipo de pruebas: sin eventos');
    return () => {};
  }
  const url = new URL('/events', window.location.href);
  url.searchParams.set('token', token);
  const source = new EventSource(url);
  source.onmessage = (message: MessageEvent<string>) => {
    let data: unknown;
    try {
      data = JSON.parse(message.data);
    } catch {
      console.error('[eventos]', 'mensaje que no es JSON', message.data.slice(0, 200));
      return;
    }
    if (typeof data === 'object' && data !== null && typeof (data as { event?: unknown }).event === 'string') {
      const { event, payload } = data as { event: string; payload?: unknown };
      deliver(event, payload ?? null);
    }
  };
  return () => source.close();
}
