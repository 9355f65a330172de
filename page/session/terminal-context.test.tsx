// @vitest-environment jsdom
// The terminal provider over real SQLite and the simulator: a stored selection of
// another till is dropped and this till's resolved; sign-out empties the selection.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_TERMINAL } from '../../simulators/backend/testing';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { upsertLocalBranches, upsertLocalTerminals } from '../local-db/till-store';
import { useClientFixture } from '../backend/testing/client-fixture';
import { TerminalSelectionProvider, useTerminalContext } from './terminal-context';
import { TERMINAL_SELECTION_KEY, type TerminalSelection } from './terminal-selection';

useLocalDb();
const fixture = useClientFixture();
afterEach(cleanup);

function Shows() {
  const { selection, problema } = useTerminalContext();
  return <p data-testid="caja">{selection ? `${selection.terminal.code}@${selection.branch.name}` : (problema?.titulo ?? 'nada')}</p>;
}

function mount(signedInUserId: string | null) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const tree = (id: string | null) => (
    <QueryClientProvider client={client}>
      <TerminalSelectionProvider signedInUserId={id}>
        <Shows />
      </TerminalSelectionProvider>
    </QueryClientProvider>
  );
  const view = render(tree(signedInUserId));
  return { rerender: (id: string | null) => view.rerender(tree(id)) };
}

const otherTill: TerminalSelection = {
  branch: { id: TEST_BRANCH, name: 'Sucursal', rif: '', isActive: true, isWithholdingAgent: false },
  terminal: { id: TEST_OTHER_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T2', name: null, isActive: true },
};

test('a stored selection of another till is dropped and this till resolves from its local rows', async () => {
  await upsertLocalBranches([{ id: TEST_BRANCH, name: 'Centro' }]);
  await upsertLocalTerminals([{ id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1' }]);
  localStorage.setItem(TERMINAL_SELECTION_KEY, JSON.stringify(otherTill));
  // Signed out at start: the foreign selection is never shown, and is gone from storage.
  const view = mount(null);
  await waitFor(() => expect(localStorage.getItem(TERMINAL_SELECTION_KEY)).toBeNull());
  expect(screen.getByTestId('caja').textContent).toBe('nada');

  view.rerender('u-1');
  await waitFor(() => expect(screen.getByTestId('caja').textContent).toBe('CAJA-T1@Centro'));
  expect(JSON.parse(localStorage.getItem(TERMINAL_SELECTION_KEY) ?? 'null')).toMatchObject({ terminal: { id: TEST_TERMINAL } });

  view.rerender(null);
  await waitFor(() => expect(screen.getByTestId('caja').textContent).toBe('nada'));
  expect(localStorage.getItem(TERMINAL_SELECTION_KEY)).toBeNull();
  // Only the branch condition (with a live selection) may have asked; never for the other till.
  expect((await fixture.sim.requests()).every((r) => r.terminalId !== TEST_OTHER_TERMINAL)).toBe(true);
});
