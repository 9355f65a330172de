// The top bar's effects: the clock, the connectivity toasts, the window-level hot keys
// (Ctrl+Alt+I, F1, F9) and the start-up checks a later screen may supply.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { EVENT_OPEN_EMISSION_RECOVERY } from '../fiscal/methods/events';
import { AVISO_SERVIDOR_LENTO, AVISO_SERVIDOR_LENTO_ID, type ConnectivityState } from '../sync/connectivity';
import { isInstallHotkey } from './install-hint';
import type { TopBarWiring } from './top-bar-wiring';

export const CLOCK_REREAD_MS = 30_000;
export const SE_FUE_INTERNET = 'Internet se fue por un café. Siga vendiendo, VELTO se encarga.';
export const VOLVIO_INTERNET = '¡Internet volvió! VELTO ya le está contando todo lo que se perdió.';
export const ABRIR_RECUPERACION_EVENT = EVENT_OPEN_EMISSION_RECOVERY;

export function useClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), CLOCK_REREAD_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

/** Toasts on a change only: the state the bar opens with says nothing. */
export function useConnectivityToasts({ online, servidorLento }: ConnectivityState): void {
  const before = useRef({ online, slow: online && servidorLento === true });
  useEffect(() => {
    const slow = online && servidorLento === true;
    const was = before.current;
    before.current = { online, slow };
    if (was.online && !online) toast(SE_FUE_INTERNET, { icon: '☕', duration: 6000 });
    if (!was.online && online) toast.success(VOLVIO_INTERNET, { duration: 5000 });
    if (slow && !was.slow) toast.info(AVISO_SERVIDOR_LENTO, { id: AVISO_SERVIDOR_LENTO_ID, duration: 8000 });
  }, [online, servidorLento]);
}

export interface HotKeys {
  instalacion: () => void;
  atajos: () => void;
  notaDeDebito: () => void;
}

/** Window level, capture phase: the browser's own action for these keys never runs. */
export function useTopBarHotkeys(keys: HotKeys): void {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
      let run: (() => void) | null = null;
      if (isInstallHotkey(event)) run = latest.current.instalacion;
      else if (plain && event.key === 'F1') run = latest.current.atajos;
      else if (plain && event.key === 'F9') run = latest.current.notaDeDebito;
      if (!run) return;
      event.preventDefault();
      event.stopPropagation();
      if (!event.repeat) run();
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);
}

/** Once at opening; a failing check opens nothing. The recovery also opens on its window event. */
export function useStartupChecks(wiring: TopBarWiring): void {
  const latest = useRef(wiring);
  latest.current = wiring;
  useEffect(() => {
    const w = latest.current;
    const check = async (ask: (() => Promise<boolean>) | undefined, open: (() => void) | undefined) => {
      if (!ask || !open) return;
      try {
        if (await ask()) open();
      } catch (error) {
        console.warn('[barra] una revisión de arranque falló:', error instanceof Error ? error.message : error);
      }
    };
    void check(w.hayEmisionesEnVuelo, w.recuperarEmisiones);
    void check(w.hayCobrosSinVenta, w.cobrosSinVenta);
    const onRecovery = () => latest.current.recuperarEmisiones?.();
    window.addEventListener(ABRIR_RECUPERACION_EVENT, onRecovery);
    return () => window.removeEventListener(ABRIR_RECUPERACION_EVENT, onRecovery);
  }, []);
}
