// @vitest-environment jsdom
// listen: host events reach only the handlers of their name, and the page lets
// go of the window bridge when its last listener leaves.
import { afterEach, expect, it, vi } from 'vitest';
import { listen } from './events';

afterEach(() => {
  delete window.__VELTO_IPC__;
});

it('delivers each window event to its own listeners until they unlisten', () => {
  let hostHandler: ((message: { event: string; payload: unknown }) => void) | null = null;
  const detach = vi.fn(() => {
    hostHandler = null;
  });
  window.__VELTO_IPC__ = {
    invoke: async () => null,
    listen: (handler) => {
      hostHandler = handler;
      return detach;
    },
  };
  const emit = (event: string, payload: unknown) => hostHandler?.({ event, payload });

  const progreso: unknown[] = [];
  const salida: unknown[] = [];
  const stopProgreso = listen('sidecar://progreso', (p) => progreso.push(p));
  const stopSalida = listen('sidecar://salida', (p) => {
    salida.push(p);
    throw new Error('una pantalla que falla');
  });
  const stopSalidaOtra = listen('sidecar://salida', (p) => salida.push(p));
  vi.spyOn(console, 'error').mockImplementation(() => {});

  emit('sidecar://progreso', { linea: 1 });
  emit('sidecar://salida', 'ok');
  emit('otro', 1);
  expect(progreso).toEqual([{ linea: 1 }]);
  expect(salida).toEqual(['ok', 'ok']);

  stopProgreso();
  stopSalida();
  stopSalida(); // twice is harmless
  expect(detach).not.toHaveBeenCalled();
  stopSalidaOtra();
  expect(detach).toHaveBeenCalledTimes(1);
  vi.restoreAllMocks();
});
