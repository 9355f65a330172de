// The loops' delays: jitter bounds, the doubling with its cap, and Retry-After read
// from a failure or its causes, never beyond what a timer keeps.
import { AxiosError, AxiosHeaders } from 'axios';
import { afterEach, expect, test, vi } from 'vitest';
import { backoffDelay, MAX_TIMER_MS, retryAfterMs, withJitter } from './delays';

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function withRetryAfter(value: string): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError('HTTP 503', 'ERR_BAD_RESPONSE', config, null, {
    status: 503, statusText: '', data: {}, headers: new AxiosHeaders({ 'Retry-After': value }), config,
  });
}

test.each([
  { random: 0, ms: 16_000 },
  { random: 0.5, ms: 20_000 },
  { random: 0.999_999, ms: 24_000 },
])('withJitter(20 s) with random $random = $ms', ({ random, ms }) => {
  vi.spyOn(Math, 'random').mockReturnValue(random);
  expect(withJitter(20_000)).toBe(ms);
});

test.each([
  { failures: -2, ms: 60_000 },
  { failures: 0, ms: 60_000 },
  { failures: 3, ms: 480_000 },
  { failures: 5, ms: 600_000 },
])('backoffDelay(60 s, $failures, 600 s) = $ms', ({ failures, ms }) => {
  expect(backoffDelay(60_000, failures, 600_000)).toBe(ms);
});

test.each([
  { name: 'seconds', header: '900', ms: 900_000 },
  { name: 'zero', header: '0', ms: 0 },
  { name: 'a date ahead', header: 'Thu, 17 Dec 2026 06:02:00 GMT', ms: 120_000 },
  { name: 'a date gone by', header: 'Thu, 17 Dec 2026 05:00:00 GMT', ms: 0 },
  { name: '40 days: cut to the timer limit', header: String(40 * 86_400), ms: MAX_TIMER_MS },
  { name: 'unreadable', header: 'pronto', ms: null },
])('retryAfterMs: $name', ({ header, ms }) => {
  vi.useFakeTimers({ now: Date.parse('2026-12-17T06:00:00Z') });
  expect(retryAfterMs(withRetryAfter(header))).toBe(ms);
});

test('retryAfterMs walks the cause chain and answers null when no level has one', () => {
  expect(retryAfterMs(new Error('envoltura', { cause: withRetryAfter('30') }))).toBe(30_000);
  expect(retryAfterMs(new Error('nada'))).toBeNull();
  expect(retryAfterMs('texto')).toBeNull();
});
