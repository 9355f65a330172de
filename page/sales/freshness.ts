// How old the till's copy of each pulled set is, from `sync_metadata`. One read serves
// every ask for 5 s: the counter asks on each scan and must not pay a query each time.
import { readLastPulledAt } from '../local-db/pull-times';

export type PulledSet = 'products' | 'inventory_lots' | 'promotions';

/** Younger than this, the local copy answers alone. */
export const FRESHNESS_MS: Readonly<Record<PulledSet, number>> = Object.freeze({
  products: 3 * 60_000,
  inventory_lots: 3 * 60_000,
  promotions: 12 * 60_000,
});

const REREAD_MS = 5_000;
const SETS: readonly PulledSet[] = ['products', 'inventory_lots', 'promotions'];

let cached: { readAt: number; pulledAt: Map<string, string> } | null = null;
let reading: Promise<Map<string, string>> | null = null;

async function pulledTimes(): Promise<Map<string, string>> {
  if (cached && Date.now() - cached.readAt < REREAD_MS) return cached.pulledAt;
  reading ??= readLastPulledAt(SETS)
    .then((pulledAt) => {
      cached = { readAt: Date.now(), pulledAt };
      return pulledAt;
    })
    .finally(() => {
      reading = null;
    });
  return reading;
}

/** Milliseconds since the set was last pulled; null when never (or unreadable). */
export async function bajoHace(set: PulledSet): Promise<number | null> {
  let at: string | undefined;
  try {
    at = (await pulledTimes()).get(set);
  } catch (error) {
    console.warn('[catalogo] no se pudo leer sync_metadata:', error instanceof Error ? error.message : error);
    return null;
  }
  const time = at ? Date.parse(at) : Number.NaN;
  return Number.isNaN(time) ? null : Math.max(0, Date.now() - time);
}

/** The set's age is known and below `maxAgeMs`. */
export async function alDia(set: PulledSet, maxAgeMs: number = FRESHNESS_MS[set]): Promise<boolean> {
  const age = await bajoHace(set);
  return age !== null && age < maxAgeMs;
}

/** Test hook, and for a pull that just wrote `sync_metadata`: the next ask reads again. */
export function forgetPullTimes(): void {
  cached = null;
}
