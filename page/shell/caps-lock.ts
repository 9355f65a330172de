// Whether Caps Lock is on, as the last key event in a password field reported it.
import { useCallback, useState, type KeyboardEvent } from 'react';

export const AVISO_BLOQ_MAYUS = 'Bloq Mayús está activado.';

export function useCapsLock() {
  const [on, setOn] = useState(false);
  const onKey = useCallback((event: KeyboardEvent) => {
    if (typeof event.getModifierState === 'function') setOn(event.getModifierState('CapsLock'));
  }, []);
  return { capsLock: on, onKeyDown: onKey, onKeyUp: onKey };
}
