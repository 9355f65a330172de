// For client tests: a back-end simulator on a free loopback port, ".pairing.dat"
// in memory holding a pairing to it, browser storage in memory, and the client
// pointed at the simulator with short limits. Test-only.
import { afterEach, beforeEach, vi, type Mock } from 'vitest';
import { setStoreBackend } from '../../platform/store';
import { memoryStores, type MemoryStores } from '../../platform/testing/memory-store';
import { startTestBackend, TEST_BRANCH, TEST_TERMINAL, TEST_TERMINAL_KEY, type TestBackend } from '../../../simulators/backend/testing';
import { configureClientForTests } from '../api-client';
import { hydrateApiKeyCache, PAIRING_FILE, resetPairingStoreForTests } from '../../session/pairing-store';

class MemoryStorage implements Storage {
  private values = new Map<string, string>();
  get length() {
    return this.values.size;
  }
  clear() {
    this.values.clear();
  }
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  key(index: number) {
    return [...this.values.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.values.delete(key);
  }
  setItem(key: string, value: string) {
    this.values.set(key, String(value));
  }
}

export const RECHECK_MS = 150;

export interface ClientFixture {
  sim: TestBackend;
  stores: MemoryStores;
  reloadPage: Mock<() => void>;
  /** Points the client's time limit elsewhere for one test. */
  setTimeoutMs(ms: number): void;
}

export function useClientFixture(): ClientFixture {
  const fixture = {} as ClientFixture;
  beforeEach(async () => {
    fixture.sim = await startTestBackend();
    fixture.stores = memoryStores({
      [PAIRING_FILE]: { apiKey: TEST_TERMINAL_KEY, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T1', pairedAt: '2026-01-05T13:00:00.000Z' },
    });
    setStoreBackend(fixture.stores.load);
    resetPairingStoreForTests();
    vi.stubGlobal('localStorage', new MemoryStorage());
    fixture.reloadPage = vi.fn<() => void>();
    configureClientForTests({ apiUrl: fixture.sim.apiUrl, timeoutMs: 12_000, recheckDelayMs: RECHECK_MS, reloadPage: fixture.reloadPage });
    fixture.setTimeoutMs = (ms) => configureClientForTests({ timeoutMs: ms });
    await hydrateApiKeyCache();
  });
  afterEach(async () => {
    vi.unstubAllGlobals();
    setStoreBackend();
    resetPairingStoreForTests();
    await fixture.sim.close();
  });
  return fixture;
}
