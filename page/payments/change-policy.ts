// How the drawer rounds bolivar change, from the branch's settings.

export interface ChangePolicy {
  /** Who keeps the bolivars that cannot be given: the store, the customer, or the nearest amount. */
  policy: 'store' | 'customer' | 'nearest';
  /** The smallest bolivar amount the drawer can give. */
  minBs: number;
}

export const DEFAULT_CHANGE_POLICY: Readonly<ChangePolicy> = Object.freeze({ policy: 'store', minBs: 1 });

const POLICIES: readonly ChangePolicy['policy'][] = ['store', 'customer', 'nearest'];

/** From the settings "change_rounding_policy" and "min_givable_denomination:VES"; defaults otherwise. */
export function toChangePolicy(policy: string | null | undefined, minBs: number | null | undefined): ChangePolicy {
  const chosen = POLICIES.find((p) => p === policy?.trim()) ?? DEFAULT_CHANGE_POLICY.policy;
  return { policy: chosen, minBs: typeof minBs === 'number' && minBs > 0 ? minBs : DEFAULT_CHANGE_POLICY.minBs };
}
