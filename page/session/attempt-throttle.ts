// The growing wait after wrong passwords (sign-in per identifier, unlock per user):
// a few free failures, then 1 s doubling up to 30 s. Kept in memory and in browser
// storage so a reload does not reset it. Keys are hashed: an identifier field may
// hold a password typed in the wrong box, and none may reach storage in clear.
import { readStored, writeStored } from './token-storage';

export interface ThrottleRule {
  /** Failures allowed before any wait. */
  freeFailures: number;
  baseMs: number;
  capMs: number;
  /** A key with no failure for this long starts again from nothing. */
  forgetAfterMs: number;
}

export const PASSWORD_THROTTLE_RULE: ThrottleRule = { freeFailures: 3, baseMs: 1_000, capMs: 30_000, forgetAfterMs: 15 * 60_000 };

interface Entry {
  failures: number;
  /** Epoch ms of the last failure. */
  lastAt: number;
  /** Epoch ms before which no attempt is taken. */
  until: number;
}

const MAX_ENTRIES = 50;

/** FNV-1a, 32 bits, hex: enough to tell identifiers apart, useless to read one back. */
function hashKey(text: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(16).padStart(8, '0');
}

export class AttemptThrottle {
  private entries = new Map<string, Entry>();

  constructor(
    private readonly storageKey: string,
    private readonly rule: ThrottleRule = PASSWORD_THROTTLE_RULE,
    private readonly now: () => number = Date.now,
  ) {}

  /** Milliseconds still to wait before `key` may try again (0: go ahead). */
  remainingMs(key: string): number {
    const entry = this.load().get(hashKey(normalise(key)));
    return entry ? Math.max(0, entry.until - this.now()) : 0;
  }

  /** Counts a wrong password and answers the wait it earns (0 while still free). */
  recordFailure(key: string): number {
    const entries = this.load();
    const id = hashKey(normalise(key));
    const now = this.now();
    const failures = (entries.get(id)?.failures ?? 0) + 1;
    const over = failures - this.rule.freeFailures;
    const waitMs = over <= 0 ? 0 : Math.min(this.rule.capMs, this.rule.baseMs * 2 ** (over - 1));
    entries.delete(id); // re-inserted last: the map keeps its oldest entries first
    entries.set(id, { failures, lastAt: now, until: now + waitMs });
    this.save(entries);
    return waitMs;
  }

  recordSuccess(key: string): void {
    const entries = this.load();
    if (entries.delete(hashKey(normalise(key)))) this.save(entries);
  }

  /** Tests only: no failure anywhere. */
  clearForTests(): void {
    this.entries.clear();
    writeStored(this.storageKey, '{}');
  }

  /** Memory and storage merged: a reload keeps the count, another tab's count is not lost. */
  private load(): Map<string, Entry> {
    const now = this.now();
    const merged = new Map<string, Entry>();
    for (const [id, entry] of [...this.entries, ...readEntries(this.storageKey)]) {
      const known = merged.get(id);
      if (!known || entry.lastAt > known.lastAt) merged.set(id, entry);
    }
    for (const [id, entry] of merged) {
      if (now - entry.lastAt >= this.rule.forgetAfterMs && entry.until <= now) merged.delete(id);
    }
    this.entries = merged;
    return merged;
  }

  private save(entries: Map<string, Entry>): void {
    while (entries.size > MAX_ENTRIES) entries.delete(entries.keys().next().value as string);
    this.entries = entries;
    writeStored(this.storageKey, JSON.stringify(Object.fromEntries(entries)));
  }
}

const normalise = (key: string): string => key.trim().toLowerCase();

function readEntries(storageKey: string): [string, Entry][] {
  const raw = readStored(storageKey);
  if (!raw) return [];
  try {
    const value: unknown = JSON.parse(raw);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return [];
    return Object.entries(value as Record<string, unknown>).flatMap(([id, e]) => {
      const entry = e as Partial<Entry> | null;
      const ok = entry && [entry.failures, entry.lastAt, entry.until].every((n) => typeof n === 'number' && Number.isFinite(n));
      return ok ? [[id, entry as Entry] as [string, Entry]] : [];
    });
  } catch {
    return []; // an unreadable record starts from nothing rather than locking everyone out
  }
}

/** The operator's text for a wait, in whole seconds rounded up. */
export function esperaTexto(ms: number): string {
  const seconds = Math.max(1, Math.ceil(ms / 1000));
  return `Por seguridad, espere ${seconds} ${seconds === 1 ? 'segundo' : 'segundos'} antes de volver a intentar.`;
}
