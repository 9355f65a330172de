// The card-payment providers: every `<name>.provider.ts` of this folder whose default
// export has a `key` and a `sale`. Fixed for the page's life.
import type { CardPaymentProvider } from './types';

const modules = import.meta.glob<{ default?: Partial<CardPaymentProvider> }>('./*.provider.ts', { eager: true });

/** A module's default export counts as a provider only with a key and a sale operation. */
export const isProvider = (m: Partial<CardPaymentProvider> | undefined): m is CardPaymentProvider =>
  typeof m?.key === 'string' && typeof m.sale === 'function';

export const providers: readonly CardPaymentProvider[] = Object.keys(modules)
  .sort()
  .map((path) => modules[path]?.default)
  .filter(isProvider);

/** The provider whose key matches, trimmed and without regard to case; null for none. */
export function findProvider(key: string | null | undefined): CardPaymentProvider | null {
  const wanted = key?.trim().toLowerCase();
  if (!wanted) return null;
  return providers.find((p) => p.key.toLowerCase() === wanted) ?? null;
}
