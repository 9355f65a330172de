// The till's fiscal-printer settings in the store file ".fiscal.dat": port, IGTF state,
// the IGTF fiscal medium and the serial of the printer bound to this till. Opened once
// per page life and kept open; every change is saved at once. Within one turn of the
// fiscal queue (a print's probe, print and check) the settings are read once.
import { loadStore, type Store } from '../platform/store';
import type { FiscalTurn } from './queue';

export const FISCAL_SETTINGS_FILE = '.fiscal.dat';
export const DEFAULT_FISCAL_PORT = 'COM3';

export interface FiscalPrinterSettings {
  /** Always true when read; written on every save for older readers of the file. */
  enabled: boolean;
  port: string;
  igtfEnabled: boolean;
  /** Fiscal medium (1 to 19) that closes the IGTF of an invoice; null when none. */
  igtfFiscalMedium?: number | null;
  pairedFiscalSerial?: string | null;
}

let storeOpening: Promise<Store> | null = null;
let readInTurn = new WeakMap<FiscalTurn, Promise<FiscalPrinterSettings>>();

function fiscalStore(): Promise<Store> {
  if (!storeOpening) {
    storeOpening = loadStore(FISCAL_SETTINGS_FILE);
    storeOpening.catch(() => { storeOpening = null; }); // a failed open is tried again next call
  }
  return storeOpening;
}

/** Tests only: the next settings call opens the file again. */
export function resetFiscalSettingsForTests(): void {
  storeOpening = null;
  readInTurn = new WeakMap();
}

/** Every write here forgets what the running turns read, so the next read sees it. */
async function writing(write: (store: Store) => Promise<void>): Promise<void> {
  try {
    await write(await fiscalStore());
  } finally {
    readInTurn = new WeakMap();
  }
}

/** A medium rounded when it lies from 1 to 19; anything else is no medium. */
export function validIgtfMedium(value: unknown): number | null {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  const medium = Math.round(value);
  return medium >= 1 && medium <= 19 ? medium : null;
}

const portOrDefault = (port: unknown): string =>
  typeof port === 'string' && port.trim() !== '' ? port.trim() : DEFAULT_FISCAL_PORT;

/**
 * The settings; with the running `turn`, the ones that turn read already. Read whole in
 * one call: every fiscal print reads them, and each call is a bridge round trip.
 */
export function loadFiscalPrinterSettings(turn?: FiscalTurn): Promise<FiscalPrinterSettings> {
  if (!turn?.active) return readSettings();
  let read = readInTurn.get(turn);
  if (!read) {
    read = readSettings();
    readInTurn.set(turn, read);
    const memo = readInTurn;
    read.catch(() => memo.delete(turn)); // a failed read is tried again
  }
  return read.then((settings) => ({ ...settings }));
}

async function readSettings(): Promise<FiscalPrinterSettings> {
  const values = new Map(await (await fiscalStore()).entries());
  const [port, igtfEnabled, medium, serial] = ['port', 'igtfEnabled', 'igtfFiscalMedium', 'pairedFiscalSerial'].map((key) => values.get(key));
  return {
    enabled: true,
    port: typeof port === 'string' && port !== '' ? port : DEFAULT_FISCAL_PORT,
    igtfEnabled: typeof igtfEnabled === 'boolean' ? igtfEnabled : false,
    igtfFiscalMedium: validIgtfMedium(medium),
    pairedFiscalSerial: typeof serial === 'string' ? serial : null,
  };
}

/** Saves port and IGTF state; the medium only when the object carries its key (an invalid one deletes it). */
export function saveFiscalPrinterSettings(settings: FiscalPrinterSettings): Promise<void> {
  return writing(async (store) => {
    await store.set('enabled', settings.enabled);
    await store.set('port', portOrDefault(settings.port));
    await store.set('igtfEnabled', settings.igtfEnabled);
    if ('igtfFiscalMedium' in settings) {
      const medium = validIgtfMedium(settings.igtfFiscalMedium);
      if (medium === null) await store.delete('igtfFiscalMedium');
      else await store.set('igtfFiscalMedium', medium);
    }
    await store.save();
  });
}

export async function getFiscalPrinterPort(): Promise<string | null> {
  const port = await (await fiscalStore()).get('port');
  return typeof port === 'string' ? port : null;
}

/** Stores the medium the back end fixes; an invalid one or the one already stored writes nothing. */
export async function setIgtfFiscalMedium(medium: unknown): Promise<void> {
  const valid = validIgtfMedium(medium);
  if (valid === null) return;
  await writing(async (store) => {
    if ((await store.get('igtfFiscalMedium')) === valid) return;
    await store.set('igtfFiscalMedium', valid);
    await store.save();
  });
}

export async function getPairedFiscalSerial(): Promise<string | null> {
  const serial = await (await fiscalStore()).get('pairedFiscalSerial');
  return typeof serial === 'string' ? serial : null;
}

export function setPairedFiscalSerial(serial: string | null): Promise<void> {
  return writing(async (store) => {
    if (serial === null) await store.delete('pairedFiscalSerial');
    else await store.set('pairedFiscalSerial', serial);
    await store.save();
  });
}
