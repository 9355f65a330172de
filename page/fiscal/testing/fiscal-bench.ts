// For fiscal page tests: a bridge stand-in for the host, ".fiscal.dat" in memory, and
// everything put back after each test. Test-only.
import { afterEach, beforeEach, vi } from 'vitest';
import { setStoreBackend } from '../../platform/store';
import { installBridgeStandIn, type BridgeHandler, type BridgeStandIn } from '../../platform/testing/bridge-stand-in';
import { memoryStores, type MemoryStores } from '../../platform/testing/memory-store';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from '../settings';

export interface FiscalBench {
  bridge: BridgeStandIn;
  stores: MemoryStores;
  /** Starts ".fiscal.dat" over with these values, as on a till just opened. */
  useSettings(values: Record<string, unknown>): void;
}

export function useFiscalBench(answer?: BridgeHandler, settings: Record<string, unknown> = { port: 'COM3' }): FiscalBench {
  const bench = {
    useSettings(values: Record<string, unknown>) {
      bench.stores = memoryStores({ [FISCAL_SETTINGS_FILE]: values });
      setStoreBackend(bench.stores.load);
      resetFiscalSettingsForTests();
    },
  } as FiscalBench;
  beforeEach(() => {
    bench.useSettings(settings);
    bench.bridge = installBridgeStandIn(answer);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    setStoreBackend();
    resetFiscalSettingsForTests();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
  return bench;
}
