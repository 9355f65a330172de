// The growing wait after wrong passwords, on an injected clock: free failures, the
// doubling and its cap, a reload keeping the count, forgetting, hashed keys.
import { beforeEach, expect, test, vi } from 'vitest';
import { AttemptThrottle, esperaTexto, PASSWORD_THROTTLE_RULE } from './attempt-throttle';

let now = 1_000_000;
const clock = () => now;
const KEY = 'pos-intentos-prueba';

beforeEach(() => {
  const values = new Map<string, string>();
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => values.get(k) ?? null,
    setItem: (k: string, v: string) => void values.set(k, v),
    removeItem: (k: string) => void values.delete(k),
  });
  now = 1_000_000;
  return () => vi.unstubAllGlobals();
});

test('three free failures, then 1 s doubling to a cap of 30 s', () => {
  const throttle = new AttemptThrottle(KEY, PASSWORD_THROTTLE_RULE, clock);
  const waits = Array.from({ length: 10 }, () => throttle.recordFailure('cajero1'));
  expect(waits).toEqual([0, 0, 0, 1_000, 2_000, 4_000, 8_000, 16_000, 30_000, 30_000]);
  expect(throttle.remainingMs('cajero1')).toBe(30_000);
  now += 29_500;
  expect(throttle.remainingMs(' CAJERO1 ')).toBe(500);
  expect(throttle.remainingMs('cajero2')).toBe(0); // per identifier
  now += 500;
  expect(throttle.remainingMs('cajero1')).toBe(0);
});

test('a reload (a new instance over the same storage) keeps the count; success clears it', () => {
  const first = new AttemptThrottle(KEY, PASSWORD_THROTTLE_RULE, clock);
  for (let i = 0; i < 4; i += 1) first.recordFailure('ana@caja.demo');
  const reloaded = new AttemptThrottle(KEY, PASSWORD_THROTTLE_RULE, clock);
  expect(reloaded.remainingMs('ana@caja.demo')).toBe(1_000);
  now += 1_000;
  expect(reloaded.recordFailure('ana@caja.demo')).toBe(2_000);
  reloaded.recordSuccess('ana@caja.demo');
  expect(new AttemptThrottle(KEY, PASSWORD_THROTTLE_RULE, clock).recordFailure('ana@caja.demo')).toBe(0);
});

test('quiet for 15 minutes: the count starts again', () => {
  const throttle = new AttemptThrottle(KEY, PASSWORD_THROTTLE_RULE, clock);
  for (let i = 0; i < 5; i += 1) throttle.recordFailure('luis');
  now += 15 * 60_000;
  expect(throttle.remainingMs('luis')).toBe(0);
  expect(throttle.recordFailure('luis')).toBe(0);
});

test('storage never holds the identifier; unreadable storage counts as no failure', () => {
  const throttle = new AttemptThrottle(KEY, PASSWORD_THROTTLE_RULE, clock);
  throttle.recordFailure('mi-clave-secreta');
  expect(localStorage.getItem(KEY)).not.toContain('secreta');
  localStorage.setItem('otra', '{no es json');
  expect(new AttemptThrottle('otra', PASSWORD_THROTTLE_RULE, clock).remainingMs('x')).toBe(0);
});

test.each([
  { ms: 1, text: 'Por seguridad, espere 1 segundo antes de volver a intentar.' },
  { ms: 1_000, text: 'Por seguridad, espere 1 segundo antes de volver a intentar.' },
  { ms: 16_001, text: 'Por seguridad, espere 17 segundos antes de volver a intentar.' },
])('esperaTexto($ms)', ({ ms, text }) => expect(esperaTexto(ms)).toBe(text));
