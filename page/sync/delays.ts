// How long the background loops wait: the upload back-off, the heartbeat's doubling
// with a cap, a ±20 % jitter so tills do not beat in step, and the server's Retry-After.
import { causeChain } from '../backend/errors';

/** Before the next upload pass, by consecutive failed passes (the last from 4 on). */
export const QUEUE_BACKOFF_MS = [20_000, 40_000, 80_000, 160_000, 300_000] as const;

/** The longest delay a browser timer keeps; a longer one fires at once. */
export const MAX_TIMER_MS = 2 ** 31 - 1;

export function withJitter(delay: number, fraction = 0.2): number {
  return Math.round(delay * (1 - fraction + 2 * fraction * Math.random()));
}

export function backoffDelay(base: number, failures: number, cap: number): number {
  return Math.min(cap, base * 2 ** Math.max(0, failures));
}

export function queueBackoff(failures: number): number {
  return QUEUE_BACKOFF_MS[Math.min(Math.max(0, failures), QUEUE_BACKOFF_MS.length - 1)] as number;
}

/** A delay a timer honours: never beyond its limit (which would fire at once and hammer). */
export function timerDelay(ms: number): number {
  return Math.min(Math.max(0, ms), MAX_TIMER_MS);
}

function headerOf(level: unknown): unknown {
  const headers = (level as { response?: { headers?: unknown } }).response?.headers;
  if (!headers || typeof headers !== 'object') return undefined;
  const get = (headers as { get?: unknown }).get;
  if (typeof get === 'function') {
    const value: unknown = (get as (name: string) => unknown).call(headers, 'retry-after');
    if (value !== undefined && value !== null) return value;
  }
  const record = headers as Record<string, unknown>;
  return record['retry-after'] ?? record['Retry-After'];
}

/**
 * The server's Retry-After in ms, from the failure or its causes (seconds or a date);
 * null when none. Cut at the timer's limit: a 40-day answer must not become "now".
 */
export function retryAfterMs(failure: unknown): number | null {
  for (const level of causeChain(failure)) {
    const raw = headerOf(level);
    if (raw === undefined || raw === null || raw === '') continue;
    const text = String(raw).trim();
    const seconds = Number(text);
    if (text !== '' && Number.isFinite(seconds) && seconds >= 0) return timerDelay(seconds * 1000);
    const at = Date.parse(text);
    if (!Number.isNaN(at)) return timerDelay(Math.max(0, at - Date.now()));
  }
  return null;
}
