// Ctrl+Alt+I hint for screens where the installation dialog cannot open yet (the
// pairing screen, the sign-in page): the keys are swallowed and a toast says why.
import { useEffect, useRef } from 'react';
import { toast } from 'sonner';

export const INSTALL_HINT_TOAST_ID = 'aviso-instalacion';
export const INSTALL_HINT_MS = 8000;

export const isInstallHotkey = (event: KeyboardEvent): boolean =>
  event.ctrlKey && event.altKey && !event.metaKey && (event.key === 'i' || event.key === 'I' || event.code === 'KeyI');

/** While mounted, Ctrl+Alt+I shows `text`; one toast id, so a new press replaces the last one. */
export function useInstallHotkeyHint(text: string): void {
  const latest = useRef(text);
  latest.current = text;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isInstallHotkey(event)) return;
      // Capture phase: no other handler (nor the web view) acts on the keys first.
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.repeat) return;
      toast.info(latest.current, { id: INSTALL_HINT_TOAST_ID, duration: INSTALL_HINT_MS });
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);
}
