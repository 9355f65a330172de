// The counter locks after 10 minutes without input. The last activity lives in
// browser storage ("pos-last-activity-at"), so a reload after the idle time comes
// back locked. The lock never signs anyone out.
import { useCallback, useEffect, useRef, useState } from 'react';
import { LAST_ACTIVITY_KEY, recordActivity } from './auth';
import { readStored } from './token-storage';

export const IDLE_LOCK_MS = 600_000;
/** Activity is written at most this often, and the idle time tested this often. */
export const ACTIVITY_CADENCE_MS = 15_000;
const ACTIVITY_EVENTS = ['mousedown', 'keydown', 'wheel', 'touchstart'] as const;

function idleTooLong(now: number): boolean {
  const last = Number(readStored(LAST_ACTIVITY_KEY));
  return Number.isFinite(last) && last > 0 && now - last >= IDLE_LOCK_MS;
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
    const now = Date.now();
    if (idleTooLong(now)) setLock(true);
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
      if (!lockedRef.current && idleTooLong(Date.now())) setLock(true);
    }, ACTIVITY_CADENCE_MS);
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
