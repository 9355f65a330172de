// @vitest-environment jsdom
// The cadence of the cashier check: 10 s after start, then every 30 s (a network
// pull at most every 2 minutes), and a forced one when the network comes back.
import { cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { apiClient } from '../backend/api-client';
import { AxiosError, AxiosHeaders } from 'axios';
import { resetCashierRefreshForTests, useCajerosAlDia } from './cashier-refresh';
import { isCurrentlyOnline, resetConnectivityForTests, setConnectivityOnline } from './connectivity';

beforeEach(() => {
  resetCashierRefreshForTests();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

test('first at 10 s, then every 30 s with pulls 2 minutes apart, forced on "online", nothing when disabled', async () => {
  // An empty list: nothing stored, nothing heard; only the pulls are counted here.
  const get = vi.spyOn(apiClient, 'get').mockResolvedValue({ data: [] });
  const { rerender } = renderHook(({ on }) => useCajerosAlDia(on), { initialProps: { on: true } });
  await vi.advanceTimersByTimeAsync(9_999);
  expect(get).toHaveBeenCalledTimes(0);
  await vi.advanceTimersByTimeAsync(1);
  expect(get).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(90_000); // checks at 40, 70, 100 s: younger than 2 minutes
  expect(get).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(30_000); // 130 s
  expect(get).toHaveBeenCalledTimes(2);
  window.dispatchEvent(new Event('online'));
  await vi.advanceTimersByTimeAsync(0);
  expect(get).toHaveBeenCalledTimes(3);
  rerender({ on: false });
  window.dispatchEvent(new Event('online'));
  await vi.advanceTimersByTimeAsync(600_000);
  expect(get).toHaveBeenCalledTimes(3);
});

test('each check records what it reached, and the connection coming back forces one', async () => {
  resetConnectivityForTests();
  const lost = new AxiosError('Network Error', 'ERR_NETWORK', { headers: new AxiosHeaders() });
  const get = vi.spyOn(apiClient, 'get').mockRejectedValueOnce(lost).mockResolvedValue({ data: [] });
  renderHook(() => useCajerosAlDia(true));
  await vi.advanceTimersByTimeAsync(10_000);
  expect(isCurrentlyOnline()).toBe(false);
  setConnectivityOnline(); // another call reached the back end: the listener forces a check at once
  await vi.advanceTimersByTimeAsync(0);
  expect(get).toHaveBeenCalledTimes(2);
  expect(isCurrentlyOnline()).toBe(true);
});
