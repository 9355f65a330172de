// The counter locks after 10 minutes without input. The last activity lives in
// browser storage ("pos-last-activity-at"), so a reload after the idle time comes
// back locked. The lock never signs anyone out.
import { useCallback, useEffect, useRef, useState } from 'react';
import { drivenByWebDriver } from '../platform/invoke';
import { LAST_ACTIVITY_KEY, recordActivity } from './auth';
import { readStored } from './token-storage';

export const IDLE_LOCK_MS = 600_000;
/** Activity is written at most this often, and the idle time tested this often. */
export const ACTIVITY_CADENCE_MS = 15_000;
const ACTIVITY_EVENTS = ['mousedown', 'keydown', 'wheel', 'touchstart'] as const;

/** A shorter limit in milliseconds, honoured only while a WebDriver session drives the page (tests). */
export const TEST_IDLE_LOCK_KEY = 'velto.prueba.bloqueo-ms';

/** IDLE_LOCK_MS, or under WebDriver a shorter limit a test stored. */
export function idleLockMs(): number {
  if (!drivenByWebDriver()) return IDLE_LOCK_MS;
  const limit = Number(readStored(TEST_IDLE_LOCK_KEY));
  return Number.isInteger(limit) && limit > 0 && limit < IDLE_LOCK_MS ? limit : IDLE_LOCK_MS;
}

function idleTooLong(now: number, limit: number): boolean {
  const last = Number(readStored(LAST_ACTIVITY_KEY));
  return Number.isFinite(last) && last > 0 && now - last >= limit;
}

export interface IdleLock {
  locked: boolean;
  unlock: () => void;
}

export function useIdleLock(enabled: boolean): IdleLock {
  const [locked, setLocked] = useState(false);
  const lockedRef = useRef(false);
  const lastWriteRef = useRef(0);

  const setLock = useCallback((value: boolean) => {
    lockedRef.current = value;
    setLocked(value);
  }, []);

  useEffect(() => {
    if (!enabled) {
      setLock(false);
      return;
    }
    const limit = idleLockMs();
    const now = Date.now();
    if (idleTooLong(now, limit)) setLock(true);
    else if (!lockedRef.current) {
      recordActivity(now);
      lastWriteRef.current = now;
    }

    const onActivity = () => {
      if (lockedRef.current) return;
      const at = Date.now();
      if (at - lastWriteRef.current < ACTIVITY_CADENCE_MS) return;
      recordActivity(at);
      lastWriteRef.current = at;
    };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity, { capture: true, passive: true });
    const timer = setInterval(() => {
      if (!lockedRef.current && idleTooLong(Date.now(), limit)) setLock(true);
    }, Math.min(ACTIVITY_CADENCE_MS, limit));
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity, { capture: true });
      clearInterval(timer);
    };
  }, [enabled, setLock]);

  const unlock = useCallback(() => {
    const now = Date.now();
    recordActivity(now);
    lastWriteRef.current = now;
    setLock(false);
  }, [setLock]);

  return { locked: enabled && locked, unlock };
}
