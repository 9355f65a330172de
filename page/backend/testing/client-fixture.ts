// For client tests: a back-end simulator on a free loopback port, ".pairing.dat"
// in memory holding a pairing to it, browser storage in memory, and the client
// pointed at the simulator with short limits. Test-only.
import { afterEach, beforeEach, vi, type Mock } from 'vitest';
import { setStoreBackend } from '../../platform/store';
import { memoryStores, type MemoryStores } from '../../platform/testing/memory-store';
import { startTestBackend, testSeed, type TestBackend } from '../../../simulators/backend/testing';
import type { SeedData } from '../../../simulators/backend/state';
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

/** The till is paired as the seed's first terminal that holds a key (the test seed's "t-1"). */
export function useClientFixture(seed: () => SeedData = testSeed): ClientFixture {
  const fixture = {} as ClientFixture;
  beforeEach(async () => {
    const data = seed();
    const till = data.terminals.find((t) => t.apiKey);
    if (!till?.apiKey) throw new Error('useClientFixture: the seed has no terminal with a key');
    fixture.sim = await startTestBackend(data);
    fixture.stores = memoryStores({
      [PAIRING_FILE]: { apiKey: till.apiKey, terminalId: till.id, branchId: till.branchId, terminalCode: till.code, pairedAt: '2026-01-05T13:00:00.000Z' },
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
