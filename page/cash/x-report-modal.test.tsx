// @vitest-environment jsdom
// The X report dialog over a real pos.db and the back-end simulator: the server's figures
// online, and the till's own with the note when the server cannot be reached.
import { cleanup, render, screen } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { openCashSession } from './shift-operations';
import { testOpening, useShiftFixture } from './testing/shift-fixture';
import { NOTA_X_LOCAL, XReportModal } from './x-report-modal';

const fx = useShiftFixture();
afterEach(cleanup);

let sessionId = '';
beforeEach(async () => {
  ({ session: { id: sessionId } } = await openCashSession(testOpening({ openingAmountUsd: 20, openingAmountBs: 500, openingDenominations: [] })));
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
