// A customer at the counter: the clinical profile (the back end's, the local one when the
// back end cannot be reached) and the store-credit balance, which counts what this till
// issued and spent that the back end has not received yet.
import { isRetryableBackendError } from '../backend/errors';
import { getLocalClinicalProfile, type LocalClinicalProfile } from '../local-db/clinical-profile';
import { findLocalCustomerById } from '../local-db/customers';
import { sumUnsyncedStoreCreditIssuedUsd, sumUnsyncedStoreCreditUsd } from '../local-db/unsynced-figures';
import { roundCents } from '../model/money';
import { fetchClinicalProfile, fetchStoreCreditBalanceUsd } from './counter-api';

const zeroOnFailure = (read: Promise<number>, what: string): Promise<number> =>
  read.catch((error: unknown) => {
    console.warn(`[credito] no se pudo leer ${what}:`, error instanceof Error ? error.message : error);
    return 0;
  });

/** A refusal of the back end is the caller's failure; an unreachable one falls back to the local profile. */
export async function clinicalProfile(customerId: string): Promise<Record<string, unknown> | LocalClinicalProfile> {
  try {
    return await fetchClinicalProfile(customerId);
  } catch (error) {
    if (!isRetryableBackendError(error)) throw error;
    const local = await getLocalClinicalProfile(customerId);
    if (!local) throw error;
    return local;
  }
}

/** Dollars the customer holds as store credit, to the cent, never below 0. */
export async function storeCreditBalance(customerId: string): Promise<number> {
  const [used, issued] = await Promise.all([
    zeroOnFailure(sumUnsyncedStoreCreditUsd(customerId), 'el saldo a favor usado sin subir'),
    zeroOnFailure(sumUnsyncedStoreCreditIssuedUsd(customerId), 'el saldo a favor emitido sin subir'),
  ]);
  let base: number;
  try {
    base = await fetchStoreCreditBalanceUsd(customerId);
  } catch (error) {
    if (!isRetryableBackendError(error)) throw error;
    base = (await findLocalCustomerById(customerId))?.store_credit_usd ?? 0;
  }
  return Math.max(0, roundCents(base + issued - used));
}
