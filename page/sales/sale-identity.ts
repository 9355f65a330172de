// The sale's identity: the client UUID that keys its upload and its emission row, and the
// till's provisional number. Taken once per sale and held by the cart (so it lives through a
// reload, a restart and a parking) until the sale is posted or cleared.
import { z } from 'zod';
import { nextProvisionalNumber } from '../local-db/counters';

export interface SaleIdentity {
  clientUuid: string;
  provisionalNumber: string;
}

/** Stored JSON (the cart's storage, a parked sale's `identidad`) is read through this. */
export const saleIdentitySchema = z.object({ clientUuid: z.string().min(1), provisionalNumber: z.string() });

export function readSaleIdentity(stored: unknown): SaleIdentity | null {
  const parsed = saleIdentitySchema.safeParse(stored);
  return parsed.success ? parsed.data : null;
}

export interface IdentityTill {
  terminalId: string | null;
  terminalCode: string | null;
}

/**
 * The sale's identity: the held one, else a new one given to `keep`. Callers that may race
 * (a card charge and F2) share one promise through `sharedIdentityTaker`. Null without a till.
 */
export async function takeSaleIdentity(
  held: SaleIdentity | null, till: IdentityTill, keep: (identity: SaleIdentity) => void,
): Promise<SaleIdentity | null> {
  if (held) return held;
  if (!till.terminalId) return null;
  const identity = { clientUuid: crypto.randomUUID(), provisionalNumber: await nextProvisionalNumber(till.terminalId, till.terminalCode) };
  keep(identity);
  return identity;
}

/** One taker per screen: a second call while the first takes its number waits for it instead of taking another. */
export function sharedIdentityTaker(
  held: () => SaleIdentity | null, till: () => IdentityTill, keep: (identity: SaleIdentity) => void,
): () => Promise<SaleIdentity | null> {
  let taking: Promise<SaleIdentity | null> | null = null;
  return () => {
    const current = held();
    if (current) return Promise.resolve(current);
    taking ??= takeSaleIdentity(null, till(), keep).finally(() => {
      taking = null;
    });
    return taking;
  };
}
