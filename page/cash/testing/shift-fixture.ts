// For shift tests: the back-end simulator on loopback, a fresh pos.db, the till cached
// locally (an offline opening needs it), and an opening request. Test-only.
import { beforeEach, vi } from 'vitest';
import { useClientFixture, type ClientFixture } from '../../backend/testing/client-fixture';
import { upsertLocalTerminals } from '../../local-db/till-store';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import { resetConnectivityForTests } from '../../sync/connectivity';
import { TEST_BRANCH, TEST_TERMINAL } from '../../../simulators/backend/testing';
import { resetDrawerRefreshesForTests } from '../cash-session';
import type { OpenRequest } from '../shift-operations';

export function useShiftFixture(): ClientFixture {
  const fx = useClientFixture();
  useLocalDb();
  beforeEach(async () => {
    resetConnectivityForTests();
    resetDrawerRefreshesForTests();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await upsertLocalTerminals([{ id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1', name: 'Caja de prueba' }]);
  });
  return fx;
}

export const testOpening = (changes: Partial<OpenRequest> = {}): OpenRequest => ({
  terminalId: TEST_TERMINAL, cashierUserId: 'u-1', openingAmountUsd: 40, openingAmountBs: 150, openingAmountEur: 0,
  openingDenominations: [{ count: 2, currency: 'USD', denomination: 20 }], clientOpenedAt: '2026-12-17T12:00:00.000Z', ...changes,
});
