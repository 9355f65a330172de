// The counter's clinical reads through the query cache: the attached customer's profile
// (kept fresh 60 s, never retried) and the master list of conditions.
import { useQuery } from '@tanstack/react-query';
import { clinicalProfile } from './counter-customers';
import { counterKeys } from './counter-queries';
import { listClinicalConditions, readClinicalProfile } from './clinical-record';

export const clinicalKeys = {
  profile: counterKeys.clinicalProfile,
  conditions: ['clinical-conditions'] as const,
};

export function useCounterClinicalProfile(customerId: string | null | undefined) {
  return useQuery({
    networkMode: 'always',
    queryKey: clinicalKeys.profile(customerId),
    queryFn: async () => readClinicalProfile(await clinicalProfile(customerId ?? '')),
    enabled: Boolean(customerId),
    staleTime: 60_000,
    retry: false,
  });
}

export function useClinicalConditions() {
  return useQuery({ networkMode: 'always', queryKey: clinicalKeys.conditions, queryFn: listClinicalConditions, staleTime: 60_000, retry: false });
}
