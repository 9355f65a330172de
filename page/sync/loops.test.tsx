// @vitest-environment jsdom
// The background loops on fake timers with a seeded random: the upload loop's back-off
// and its back-to-back passes, the heartbeat's doubling and Retry-After, and what the
// browser's "online" event sets going.
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, renderHook } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import type { ReactNode } from 'react';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { apiClient } from '../backend/api-client';
import { countPendingTickets } from '../local-db/sale-queue';
import { queryClient } from '../shell/query-client';
import { resetCashierRefreshForTests, useCajerosAlDia } from './cashier-refresh';
import { connectivityQueryKey, resetConnectivityForTests, setConnectivityOffline, setServerSlow, type ConnectivityState } from './connectivity';
import { MAX_TIMER_MS } from './delays';
import { useBackgroundCatalogSync, type Latido } from './heartbeat';
import { useBackgroundSync } from './upload-loop';
import { syncPendingTickets } from './upload-pass';

vi.mock('./upload-pass', () => ({ syncPendingTickets: vi.fn() }));
vi.mock('./journal-upload', () => ({ subirLoDeLaCaja: vi.fn(async () => ({ subidas: 0, rechazadas: 0 })) }));
vi.mock('../local-db/scheduled-prices', () => ({ aplicarPreciosQueEntraronEnVigencia: vi.fn(async () => 0) }));
vi.mock('../local-db/sale-queue', () => ({ countPendingTickets: vi.fn() }));

const pass = vi.mocked(syncPendingTickets);
const count = vi.mocked(countPendingTickets);

/** mulberry32: the same draws every run. */
function seeded(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
const gaps = (times: number[]) => times.slice(1).map((t, i) => t - (times[i] as number));
const within20 = (actual: number, expected: number) => {
  expect(actual).toBeGreaterThanOrEqual(expected * 0.8);
  expect(actual).toBeLessThanOrEqual(expected * 1.2);
};
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function failure(status: number, headers: Record<string, string> = {}): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError(`HTTP ${status}`, 'ERR_BAD_RESPONSE', config, null, {
    status, statusText: '', data: {}, headers: new AxiosHeaders(headers), config,
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse('2026-12-17T06:00:00Z') });
  vi.spyOn(Math, 'random').mockImplementation(seeded(42));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  queryClient.clear();
  resetConnectivityForTests();
  resetCashierRefreshForTests();
  pass.mockReset();
  count.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('upload loop', () => {
  test('passes that upload nothing wait 20 s, then 40, 80, 160, 300 and 300 s as they fail; an upload brings 20 s back', async () => {
    const times: number[] = [];
    const answers = [{ synced: 0, failed: 0 }, ...Array(6).fill({ synced: 0, failed: 1 }), { synced: 1, failed: 0 }, { synced: 0, failed: 0 }];
    count.mockResolvedValue(1);
    pass.mockImplementation(async () => {
      times.push(Date.now());
      return answers.shift() ?? { synced: 0, failed: 0 };
    });
    renderHook(() => useBackgroundSync('b-1'), { wrapper });
    await advance(3_000_000);
    const expected = [20_000, 40_000, 80_000, 160_000, 300_000, 300_000, 300_000, 20_000];
    const seen = gaps(times).slice(0, expected.length);
    expect(seen).toHaveLength(expected.length);
    seen.forEach((gap, i) => within20(gap, expected[i] as number));
  });

  test('while rows leave, passes follow each other at once', async () => {
    let left = 3;
    const times: number[] = [];
    count.mockImplementation(async () => left);
    pass.mockImplementation(async () => {
      times.push(Date.now());
      left -= 1;
      return { synced: 1, failed: 0 };
    });
    renderHook(() => useBackgroundSync('b-1'), { wrapper });
    await advance(100);
    expect(times).toHaveLength(3);
    expect((times[2] as number) - (times[0] as number)).toBeLessThan(100);
    expect(left).toBe(0);
  });

  test('nothing waiting: no pass', async () => {
    count.mockResolvedValue(0);
    renderHook(() => useBackgroundSync('b-1'), { wrapper });
    await advance(600_000);
    expect(pass).not.toHaveBeenCalled();
  });
});

describe('heartbeat', () => {
  const run = (latido: Latido) => renderHook(() => useBackgroundCatalogSync('b-1', 't-1', latido), { wrapper });

  async function beatTimes(latido: Latido, until: number): Promise<number[]> {
    const times: number[] = [];
    const start = Date.now();
    run(async (...args) => {
      times.push(Date.now() - start);
      return latido(...args);
    });
    await advance(until);
    return times;
  }

  test('first beat at 5 to 25 s; 3 failures wait 480 s and 5 or more 600 s', async () => {
    const times = await beatTimes(async () => {
      throw failure(500);
    }, 4_000_000);
    expect(times[0]).toBeGreaterThanOrEqual(5_000);
    expect(times[0]).toBeLessThanOrEqual(25_000);
    const seen = gaps(times);
    [120_000, 240_000, 480_000, 600_000, 600_000].forEach((ms, i) => within20(seen[i] as number, ms));
  });

  test.each([
    { name: 'a 503 with Retry-After 900 s waits about 15 minutes', retryAfter: '900', wait: 900_000 },
    { name: 'a Retry-After of 40 days waits the timer limit, not zero', retryAfter: String(40 * 86_400), wait: MAX_TIMER_MS },
  ])('$name', async ({ retryAfter, wait }) => {
    const latido = vi.fn(async () => {
      throw failure(503, { 'Retry-After': retryAfter });
    });
    run(latido);
    await advance(25_000);
    expect(latido).toHaveBeenCalledTimes(1);
    await advance(Math.min(wait * 0.8, MAX_TIMER_MS) - 1_000);
    expect(latido).toHaveBeenCalledTimes(1);
    await advance(Math.min(wait * 0.4, MAX_TIMER_MS));
    expect(latido).toHaveBeenCalledTimes(2);
  });

  test("a beat's success leaves a sale's slow mark and its warning alone", async () => {
    const dismiss = vi.spyOn(toast, 'dismiss');
    setServerSlow('venta');
    const latido = vi.fn(async () => {});
    run(latido);
    await advance(25_000);
    expect(latido).toHaveBeenCalledTimes(1);
    expect(queryClient.getQueryData<ConnectivityState>(connectivityQueryKey)).toMatchObject({ servidorLento: true, servidorLentoPor: 'venta' });
    expect(dismiss).not.toHaveBeenCalled();
  });
});

test('the "online" event after an outage brings an upload pass and a heartbeat within 20 s', async () => {
  count.mockResolvedValue(2);
  pass.mockResolvedValue({ synced: 0, failed: 1 });
  let reachable = true;
  vi.spyOn(apiClient, 'get').mockImplementation(async () => {
    if (!reachable) throw new AxiosError('Network Error', 'ERR_NETWORK', { headers: new AxiosHeaders() });
    return { data: [] };
  });
  const latido = vi.fn(async () => {
    throw failure(500);
  });
  renderHook(
    () => {
      useCajerosAlDia(true);
      useBackgroundSync('b-1');
      useBackgroundCatalogSync('b-1', 't-1', latido);
    },
    { wrapper },
  );
  await advance(30_000);
  reachable = false;
  act(() => setConnectivityOffline());
  await advance(6 * 3_600_000); // a long outage: both loops well into their back-off
  const passes = pass.mock.calls.length;
  const beats = latido.mock.calls.length;
  reachable = true;
  act(() => void window.dispatchEvent(new Event('online')));
  await advance(20_000);
  expect(pass.mock.calls.length).toBeGreaterThan(passes);
  expect(latido.mock.calls.length).toBeGreaterThan(beats);
});
