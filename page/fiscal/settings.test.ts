// ".fiscal.dat" read and written through the store in memory: defaults, the IGTF medium's
// rules, the port, every change saved to the file, and one read per turn of the fiscal queue.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { setStoreBackend } from '../platform/store';
import { memoryStores, type MemoryStores } from '../platform/testing/memory-store';
import { runFiscalCommand } from './queue';
import {
  FISCAL_SETTINGS_FILE, getFiscalPrinterPort, getPairedFiscalSerial, loadFiscalPrinterSettings, resetFiscalSettingsForTests,
  saveFiscalPrinterSettings, setIgtfFiscalMedium, setPairedFiscalSerial,
} from './settings';

let stores: MemoryStores;

function startWith(values: Record<string, unknown> | null) {
  stores = memoryStores(values ? { [FISCAL_SETTINGS_FILE]: values } : {});
  setStoreBackend(stores.load);
  resetFiscalSettingsForTests();
}

const onDisk = () => stores.saved.get(FISCAL_SETTINGS_FILE);

beforeEach(() => startWith(null));
afterEach(() => {
  setStoreBackend();
  resetFiscalSettingsForTests();
});

describe('loadFiscalPrinterSettings', () => {
  test('defaults on a fresh till', async () => {
    expect(await loadFiscalPrinterSettings()).toEqual({
      enabled: true, port: 'COM3', igtfEnabled: false, igtfFiscalMedium: null, pairedFiscalSerial: null,
    });
    expect(await getFiscalPrinterPort()).toBeNull();
    expect(await getPairedFiscalSerial()).toBeNull();
  });

  test.each([
    { stored: 20, reads: null }, { stored: 7.6, reads: 8 }, { stored: 0, reads: null }, { stored: 19, reads: 19 },
    { stored: '8', reads: null },
  ])('a stored medium of $stored reads $reads', async ({ stored, reads }) => {
    startWith({ enabled: false, port: '/dev/ttyUSB0', igtfEnabled: true, igtfFiscalMedium: stored });
    expect(await loadFiscalPrinterSettings()).toMatchObject({ enabled: true, port: '/dev/ttyUSB0', igtfEnabled: true, igtfFiscalMedium: reads });
  });
});

describe('saving', () => {
  test('the port trimmed, blank gives COM3; enabled and the IGTF state always written', async () => {
    await saveFiscalPrinterSettings({ enabled: true, port: '  /dev/ttyUSB0 ', igtfEnabled: true });
    expect(onDisk()).toEqual({ enabled: true, port: '/dev/ttyUSB0', igtfEnabled: true });
    await saveFiscalPrinterSettings({ enabled: true, port: '   ', igtfEnabled: false });
    expect(onDisk()).toEqual({ enabled: true, port: 'COM3', igtfEnabled: false });
  });

  test('a blank medium deletes the key; a save without the key keeps it; an invalid one deletes it', async () => {
    startWith({ port: 'COM3', igtfFiscalMedium: 8 });
    await saveFiscalPrinterSettings({ enabled: true, port: 'COM4', igtfEnabled: true });
    expect(onDisk()).toMatchObject({ port: 'COM4', igtfFiscalMedium: 8 });
    await saveFiscalPrinterSettings({ enabled: true, port: 'COM4', igtfEnabled: true, igtfFiscalMedium: 9.4 });
    expect(onDisk()).toMatchObject({ igtfFiscalMedium: 9 });
    await saveFiscalPrinterSettings({ enabled: true, port: 'COM4', igtfEnabled: true, igtfFiscalMedium: null });
    expect(onDisk()).not.toHaveProperty('igtfFiscalMedium');
    await setIgtfFiscalMedium(8);
    await saveFiscalPrinterSettings({ enabled: true, port: 'COM4', igtfEnabled: true, igtfFiscalMedium: 22 });
    expect(onDisk()).not.toHaveProperty('igtfFiscalMedium');
  });

  test('setIgtfFiscalMedium stores a valid medium and ignores an invalid one', async () => {
    await setIgtfFiscalMedium(20);
    expect(onDisk()).toBeUndefined();
    await setIgtfFiscalMedium(8);
    expect(onDisk()).toEqual({ igtfFiscalMedium: 8 });
    expect((await loadFiscalPrinterSettings()).igtfFiscalMedium).toBe(8);
  });

  test('the paired serial is stored, and deleted for null', async () => {
    await setPairedFiscalSerial('Z1A0000001');
    expect(onDisk()).toEqual({ pairedFiscalSerial: 'Z1A0000001' });
    expect(await getPairedFiscalSerial()).toBe('Z1A0000001');
    await setPairedFiscalSerial(null);
    expect(onDisk()).toEqual({});
  });
});

describe('within one turn of the fiscal queue', () => {
  test('the settings are read once; a write in the turn is seen by the next read; outside a turn every call reads', async () => {
    startWith({ port: '/dev/ttyUSB0', igtfEnabled: false });
    let reads = 0;
    setStoreBackend(async (path) => {
      const store = await stores.load(path);
      return { ...store, entries: <T,>() => ((reads += 1), store.entries<T>()) };
    });

    const seen = await runFiscalCommand(async (turn) => {
      const first = await loadFiscalPrinterSettings(turn);
      first.port = 'changed by a caller'; // a copy: the next reader is not affected
      const again = await loadFiscalPrinterSettings(turn);
      await saveFiscalPrinterSettings({ enabled: true, port: '/dev/ttyUSB0', igtfEnabled: true });
      const afterWrite = await loadFiscalPrinterSettings(turn);
      const readsInTurn = reads;
      return { again, afterWrite, readsInTurn };
    });
    expect(seen.again).toMatchObject({ port: '/dev/ttyUSB0', igtfEnabled: false });
    expect(seen.afterWrite).toMatchObject({ port: '/dev/ttyUSB0', igtfEnabled: true });
    expect(seen.readsInTurn).toBe(2);

    await loadFiscalPrinterSettings();
    await loadFiscalPrinterSettings();
    expect(reads).toBe(4);
  });
});
