// For card-charge tests: a till whose receipt printer is a bridge stand-in (vouchers land
// in its calls) and whose stores live in memory, optionally paired. Test-only.
import { afterEach, beforeEach, vi } from 'vitest';
import { setStoreBackend } from '../../platform/store';
import { installBridgeStandIn, type BridgeStandIn } from '../../platform/testing/bridge-stand-in';
import { memoryStores } from '../../platform/testing/memory-store';
import { THERMAL_SETTINGS_FILE, resetThermalSettingsForTests } from '../../receipts/settings';
import { PAIRING_FILE, resetPairingStoreForTests } from '../../session/pairing-store';

/** Call at the top of a test file; the returned function gives the current test's bridge. */
export function usePrinterTill(pairing: Record<string, string> = {}): () => BridgeStandIn {
  let bridge: BridgeStandIn | null = null;
  beforeEach(() => {
    setStoreBackend(memoryStores({ [PAIRING_FILE]: pairing, [THERMAL_SETTINGS_FILE]: { enabled: true, mode: 'network', target: '127.0.0.1:9100' } }).load);
    resetPairingStoreForTests();
    resetThermalSettingsForTests();
    bridge = installBridgeStandIn(() => 'ok');
  });
  afterEach(() => {
    setStoreBackend();
    resetPairingStoreForTests();
    resetThermalSettingsForTests();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
  return () => bridge!;
}

/** The texts of the papers sent to the receipt printer. */
export const printedTexts = (bridge: BridgeStandIn): string[] =>
  bridge.calls.filter((c) => c.cmd === 'raw_print').map((c) => new TextDecoder().decode(new Uint8Array(c.args.data as number[])));
