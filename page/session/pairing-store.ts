// The till's pairing with the back end, kept in the store file ".pairing.dat", and
// the terminal key cached in memory that the back-end client sends on every request.
import { loadStore, type Store } from '../platform/store';

export const PAIRING_FILE = '.pairing.dat';

export interface TerminalPairing {
  apiKey: string;
  terminalId: string;
  branchId: string;
  terminalCode: string;
  /** ISO time of the pairing. */
  pairedAt: string;
}

const KEYS = ['apiKey', 'terminalId', 'branchId', 'terminalCode', 'pairedAt'] as const;

let shared: Promise<Store> | null = null;
let cachedApiKey: string | null = null;

function pairingStore(): Promise<Store> {
  if (!shared) {
    const attempt = loadStore(PAIRING_FILE).catch((error: unknown) => {
      if (shared === attempt) shared = null; // the next call tries again
      throw error;
    });
    shared = attempt;
  }
  return shared;
}

/** Tests only: forget the open store and the cached key (after switching the store backend). */
export function resetPairingStoreForTests(): void {
  shared = null;
  cachedApiKey = null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The stored pairing; null without a key, a terminal id or a branch id. */
export async function getTerminalPairing(): Promise<TerminalPairing | null> {
  const store = await pairingStore();
  const [apiKey, terminalId, branchId, terminalCode, pairedAt] = await Promise.all(KEYS.map((key) => store.get(key)));
  const pairing = { apiKey: text(apiKey), terminalId: text(terminalId), branchId: text(branchId), terminalCode: text(terminalCode), pairedAt: text(pairedAt) };
  if (!pairing.apiKey || !pairing.terminalId || !pairing.branchId) return null;
  return pairing;
}

export async function setTerminalPairing(pairing: TerminalPairing): Promise<void> {
  const store = await pairingStore();
  for (const key of KEYS) await store.set(key, pairing[key]);
  await store.save();
}

export async function clearTerminalPairing(): Promise<void> {
  const store = await pairingStore();
  for (const key of KEYS) await store.delete(key);
  await store.save();
}

export const getCachedApiKey = (): string | null => cachedApiKey;

export function setCachedApiKey(key: string | null): void {
  cachedApiKey = key || null;
}

/** Caches the stored pairing's key (nothing when there is none). */
export async function hydrateApiKeyCache(): Promise<void> {
  setCachedApiKey((await getTerminalPairing())?.apiKey ?? null);
}
