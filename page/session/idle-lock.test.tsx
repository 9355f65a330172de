// @vitest-environment jsdom
// The idle lock on fake timers: locks at once after 10 minutes idle (a reload too),
// otherwise at the first 15 s check past 10 minutes; input is written at most every
// 15 s; disabled watches nothing; unlocking records activity.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { LAST_ACTIVITY_KEY } from './auth';
import { IDLE_LOCK_MS, TEST_IDLE_LOCK_KEY, idleLockMs, useIdleLock } from './idle-lock';

const T0 = Date.UTC(2026, 0, 5, 13, 0, 0);
const lastActivity = () => Number(localStorage.getItem(LAST_ACTIVITY_KEY));
const press = () => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' })));

beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test.each([
  { name: 'eleven minutes old', age: 11 * 60_000, locked: true },
  { name: 'exactly ten minutes old', age: IDLE_LOCK_MS, locked: true },
  { name: 'nine minutes old', age: 9 * 60_000, locked: false },
])('stored activity $name at enabling: locked=$locked', ({ age, locked }) => {
  localStorage.setItem(LAST_ACTIVITY_KEY, String(T0 - age));
  const { result } = renderHook(() => useIdleLock(true));
  expect(result.current.locked).toBe(locked);
  expect(lastActivity()).toBe(locked ? T0 - age : T0);
});

test('idle: locks at the first check 10 minutes after the last input; input keeps it open', async () => {
  const { result } = renderHook(() => useIdleLock(true));
  await act(() => vi.advanceTimersByTimeAsync(5 * 60_000));
  press();
  expect(lastActivity()).toBe(T0 + 5 * 60_000);
  await act(() => vi.advanceTimersByTimeAsync(IDLE_LOCK_MS - 1));
  expect(result.current.locked).toBe(false);
  await act(() => vi.advanceTimersByTimeAsync(15_000));
  expect(result.current.locked).toBe(true);
  press(); // input while locked does not count
  expect(lastActivity()).toBe(T0 + 5 * 60_000);
  act(() => result.current.unlock());
  expect(result.current.locked).toBe(false);
  expect(lastActivity()).toBe(Date.now());
});

test('input is written at most every 15 s', async () => {
  renderHook(() => useIdleLock(true));
  await act(() => vi.advanceTimersByTimeAsync(10_000));
  press();
  expect(lastActivity()).toBe(T0);
  await act(() => vi.advanceTimersByTimeAsync(5_000));
  press();
  expect(lastActivity()).toBe(T0 + 15_000);
});

test('disabled: unlocked and nothing written, however old the activity', async () => {
  localStorage.setItem(LAST_ACTIVITY_KEY, String(T0 - 60 * 60_000));
  const { result } = renderHook(() => useIdleLock(false));
  await act(() => vi.advanceTimersByTimeAsync(IDLE_LOCK_MS * 2));
  press();
  expect(result.current.locked).toBe(false);
  expect(lastActivity()).toBe(T0 - 60 * 60_000);
});

test.each([
  { webdriver: false, stored: '3000', limit: IDLE_LOCK_MS },
  { webdriver: true, stored: '3000', limit: 3000 },
  { webdriver: true, stored: 'nada', limit: IDLE_LOCK_MS },
  { webdriver: true, stored: String(IDLE_LOCK_MS * 2), limit: IDLE_LOCK_MS },
])('a test limit of $stored under WebDriver $webdriver gives $limit ms', ({ webdriver, stored, limit }) => {
  Object.defineProperty(window.navigator, 'webdriver', { value: webdriver, configurable: true });
  localStorage.setItem(TEST_IDLE_LOCK_KEY, stored);
  expect(idleLockMs()).toBe(limit);
  delete (window.navigator as { webdriver?: boolean }).webdriver;
});

test('under WebDriver a short test limit locks at the first check past it', async () => {
  Object.defineProperty(window.navigator, 'webdriver', { value: true, configurable: true });
  localStorage.setItem(TEST_IDLE_LOCK_KEY, '3000');
  const { result } = renderHook(() => useIdleLock(true));
  await act(() => vi.advanceTimersByTimeAsync(2_999));
  expect(result.current.locked).toBe(false);
  await act(() => vi.advanceTimersByTimeAsync(3_000));
  expect(result.current.locked).toBe(true);
  delete (window.navigator as { webdriver?: boolean }).webdriver;
});
