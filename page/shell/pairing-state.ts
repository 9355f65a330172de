// The page's start-up, once per load: the terminal key into memory, the settings the
// counter reads, then either an unpaired till (its old session keys dropped) or a paired
// one (its record asked for, its counters seeded and its reference data pulled, never
// holding the screen).
import { useEffect, useState } from 'react';
import { getCachedApiKey, hydrateApiKeyCache } from '../session/pairing-store';
import { fetchMyTerminal } from '../session/terminal-api';
import { clearStoredTerminalSelection } from '../session/terminal-selection';
import { SESSION_EXPIRED_REASON_KEY } from '../session/auth';
import { USER_CACHE_KEY } from '../session/session-user';
import { ACCESS_TOKEN_KEY, EXPIRES_AT_KEY, REFRESH_TOKEN_KEY, removeStored } from '../session/token-storage';
import { keepSeedingUntilDone } from '../session/counter-seeding';
import { loadCounterSettings } from './counter-settings';
import { subirLoPendienteDeLaCaja } from '../sync/journal-upload';
import { runBootstrap } from '../sync/bootstrap';

export type PairingState = 'loading' | 'unpaired' | 'paired';

/** A cashier signed in on this computer before it lost its pairing leaves nothing behind. */
export const UNPAIRED_SESSION_KEYS = [
  ACCESS_TOKEN_KEY,
  REFRESH_TOKEN_KEY,
  EXPIRES_AT_KEY,
  USER_CACHE_KEY,
  SESSION_EXPIRED_REASON_KEY,
] as const;

export async function runStartup(): Promise<Exclude<PairingState, 'loading'>> {
  try {
    await hydrateApiKeyCache();
  } catch (error) {
    console.warn('[arranque]', 'no se pudo leer el emparejamiento:', error instanceof Error ? error.message : error);
  }
  await loadCounterSettings();

  if (!getCachedApiKey()) {
    for (const key of UNPAIRED_SESSION_KEYS) removeStored(key);
    // The terminal selection belongs to the pairing that is gone.
    clearStoredTerminalSelection();
    return 'unpaired';
  }

  try {
    const terminal = await fetchMyTerminal();
    // What the till kept of its drawer and card journals goes up without holding the screen.
    void subirLoPendienteDeLaCaja().catch((error: unknown) =>
      console.warn('[arranque]', 'no se pudo subir lo pendiente de la caja:', error instanceof Error ? error.message : error));
    const seeding = keepSeedingUntilDone(terminal);
    // Then the reference data, after the series block's first pass, never holding the screen.
    void seeding.firstPass
      .then(() => runBootstrap({ branchId: terminal.branchId, terminalId: terminal.id, force: false }))
      .catch((error: unknown) =>
        console.warn('[arranque]', 'la descarga de datos de referencia falló; el latido la reintenta:', error instanceof Error ? error.message : error));
  } catch (error) {
    // The till starts on its local data; the seeding looks the till up again later.
    console.warn('[arranque]', 'sin respuesta del servidor para esta caja:', error instanceof Error ? error.message : error);
    keepSeedingUntilDone(null);
  }
  return 'paired';
}

// One run per page load, whatever React mounts and unmounts (strict mode runs effects twice).
let startup: Promise<Exclude<PairingState, 'loading'>> | null = null;

export function usePairingState(): PairingState {
  const [state, setState] = useState<PairingState>('loading');
  useEffect(() => {
    let active = true;
    startup ??= runStartup();
    startup.then((answer) => active && setState(answer), () => active && setState('paired'));
    return () => {
      active = false;
    };
  }, []);
  return state;
}
