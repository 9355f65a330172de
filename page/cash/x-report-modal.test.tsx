// @vitest-environment jsdom
// The X report dialog over a real pos.db and the back-end simulator: the server's figures
// online, and the till's own with the note when the server cannot be reached.
import { cleanup, render, screen } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { upsertLocalTerminals } from '../local-db/till-store';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { resetConnectivityForTests } from '../sync/connectivity';
import { openCashSession } from './shift-operations';
import { NOTA_X_LOCAL, XReportModal } from './x-report-modal';

const fx = useClientFixture();
useLocalDb();
afterEach(cleanup);

let sessionId = '';
beforeEach(async () => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await upsertLocalTerminals([{ id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1', name: 'Caja de prueba' }]);
  ({ session: { id: sessionId } } = await openCashSession({
    terminalId: TEST_TERMINAL, cashierUserId: 'u-1', openingAmountUsd: 20, openingAmountBs: 500, openingAmountEur: 0,
    openingDenominations: [], clientOpenedAt: new Date().toISOString(),
  }));
});

const show = (id: string | null = sessionId) => render(
  <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false, networkMode: 'always' } } })}>
    <XReportModal open cashSessionId={id} onClose={() => {}} />
  </QueryClientProvider>,
);

test.each([
  { offline: false, note: false },
  { offline: true, note: true },
])('offline $offline: the expected cash, and the local note $note', async ({ offline, note }) => {
  if (offline) await fx.sim.arm({ route: 'GET /v1/cash-sessions/:id/x-report', drop: true });
  show();
  expect(await screen.findByText('Esperado USD')).toBeTruthy();
  expect(screen.getByText('Apertura USD').nextSibling?.textContent).toMatch(/20/);
  expect(screen.queryByText(NOTA_X_LOCAL) !== null).toBe(note);
});

test('without a shift', () => {
  show(null);
  expect(screen.getByText('No hay sesión de caja abierta.')).toBeTruthy();
});
