// F11 turns the window's full screen on and off and remembers the choice in
// "pos.fullscreen" ("1"/"0"), applied again at the next start. Window failures are ignored.
import { useEffect } from 'react';
import { isFullscreen, setFullscreen } from '../platform/window';

const STORAGE_KEY = 'pos.fullscreen';

function remember(value: boolean): void {
  try {
    localStorage.setItem(STORAGE_KEY, value ? '1' : '0');
  } catch {
    // without storage the choice only lasts this session
  }
}

async function applyFullscreen(value: boolean): Promise<void> {
  await setFullscreen(value);
  remember(value);
}

export function useFullscreenToggle(): void {
  useEffect(() => {
    let stored: string | null = null;
    try {
      stored = localStorage.getItem(STORAGE_KEY);
    } catch {
      stored = null;
    }
    if (stored === '1' || stored === '0') applyFullscreen(stored === '1').catch(() => {});

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'F11') return;
      event.preventDefault();
      isFullscreen()
        .then((now) => applyFullscreen(!now))
        .catch(() => {});
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
