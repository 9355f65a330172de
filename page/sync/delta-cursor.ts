// Where an incremental pull starts: the back end's `asOf` of the last answer less an
// overlap (a row changed while the answer was built comes again and is stored twice,
// harmlessly), kept in `sync_marks` with the time of the last full pull of the set.
import { guardarMarca, leerMarca } from '../local-db/settings';

/** Each cursor starts this much before the `asOf` it was taken from. */
export const DELTA_OVERLAP_MS = 10 * 60_000;

const DAY_MS = 24 * 3600_000;

/** Longest age of the last full pull for a delta to be trusted, per set. */
export const FULL_PULL_MAX_AGE_MS = {
  customers: Number.POSITIVE_INFINITY,
  prescriptions: 30 * DAY_MS,
  tickets: 7 * DAY_MS,
  lots: DAY_MS,
} as const;

const cursorMark = (key: string) => `delta:${key}`;
const fullPullMark = (key: string) => `delta:${key}:completa`;

async function readQuietly(mark: string): Promise<string | null> {
  try {
    return await leerMarca(mark);
  } catch (error) {
    console.warn('[sync] no se pudo leer la marca', mark, error instanceof Error ? error.message : error);
    return null;
  }
}

/**
 * The cursor of `key` ("lots:" and the branch, …), or null for a full pull: forced, no
 * cursor, no full pull on record, or the last full pull older than `maxAgeMs`.
 */
export async function deltaCursor(key: string, forced: boolean, maxAgeMs: number, now: Date = new Date()): Promise<string | null> {
  if (forced) return null;
  const cursor = await readQuietly(cursorMark(key));
  const lastFull = await readQuietly(fullPullMark(key));
  if (!cursor || !lastFull) return null;
  const fullAt = Date.parse(lastFull);
  if (!Number.isFinite(fullAt) || now.getTime() - fullAt > maxAgeMs) return null;
  return cursor;
}

/** Stores `asOf` less the overlap as the cursor (and `asOf` as the last full pull); an unreadable `asOf` changes nothing. */
export async function saveDeltaCursor(key: string, asOf: string | null | undefined, full: boolean): Promise<void> {
  const at = asOf ? Date.parse(asOf) : Number.NaN;
  if (!Number.isFinite(at)) return;
  await guardarMarca(cursorMark(key), new Date(at - DELTA_OVERLAP_MS).toISOString());
  if (full) await guardarMarca(fullPullMark(key), new Date(at).toISOString());
}
