// Signing the cashier out from a view that cannot reach the session itself (the sync
// room's dialog): sign out, re-read the session, refresh the route so its guard acts.
import { useCallback } from 'react';
import { useRouter } from '../kit/router/use-router';
import { signOut } from '../session/auth';
import { useAuthContext } from '../session/auth-context';

export function useSignOutAndRefresh(): () => Promise<void> {
  const { checkUserSession } = useAuthContext();
  const router = useRouter();
  return useCallback(async () => {
    await signOut();
    await checkUserSession();
    router.refresh();
  }, [checkUserSession, router]);
}
