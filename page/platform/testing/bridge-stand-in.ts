// For page tests that need the host to answer something exact: a window bridge that
// records every call and answers with the test's handler (a thrown value is the host's
// refusal). Test-only.
import { vi } from 'vitest';

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type BridgeHandler = (cmd: string, args: Record<string, unknown>) => unknown;

export interface BridgeStandIn {
  calls: BridgeCall[];
  /** The most calls that were in flight at once. */
  mostAtOnce: number;
  answer(handler: BridgeHandler): void;
}

/** Installs the stand-in as `window.__VELTO_IPC__`; undo with `vi.unstubAllGlobals()`. */
export function installBridgeStandIn(handler: BridgeHandler = () => null): BridgeStandIn {
  let current = handler;
  let inFlight = 0;
  const stand: BridgeStandIn = {
    calls: [],
    mostAtOnce: 0,
    answer(next) {
      current = next;
    },
  };
  const ipc = {
    async invoke(cmd: string, args: Record<string, unknown>) {
      stand.calls.push({ cmd, args: structuredClone(args) });
      inFlight += 1;
      stand.mostAtOnce = Math.max(stand.mostAtOnce, inFlight);
      try {
        await Promise.resolve(); // a real host answers later, never at once (no timer: fake clocks work)
        return await current(cmd, args);
      } finally {
        inFlight -= 1;
      }
    },
    listen: () => () => {},
  };
  const existing = (globalThis as { window?: object }).window;
  if (existing) vi.stubGlobal('window', Object.assign(existing, { __VELTO_IPC__: ipc }));
  else vi.stubGlobal('window', { __VELTO_IPC__: ipc, location: { href: 'http://localhost/' } });
  return stand;
}
