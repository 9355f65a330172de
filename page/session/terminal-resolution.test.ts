// Resolving and re-checking the till's branch and terminal against real SQLite (real
// migrations) and the back-end simulator: local rows first, no request when they are
// there, the back end otherwise, and the problems the counter shows.
import { describe, expect, test } from 'vitest';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL, TEST_TERMINAL_KEY } from '../../simulators/backend/testing';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { upsertLocalBranches, upsertLocalTerminals } from '../local-db/till-store';
import { getTerminalPairing } from './pairing-store';
import { useClientFixture } from '../backend/testing/client-fixture';
import {
  PREFIJO_SIN_DATOS_GUARDADOS,
  branchRefreshedFromLocal,
  resolveTerminalSelection,
  selectionMatchesPairing,
  validateTerminalSelection,
} from './terminal-resolution';
import { readStoredTerminalSelection, TERMINAL_SELECTION_KEY, type TerminalSelection } from './terminal-selection';
import { ACCESS_TOKEN_KEY, writeStored } from './token-storage';

useLocalDb();
const fixture = useClientFixture();

async function signIn(): Promise<void> {
  const answer = await fetch(`${fixture.sim.apiUrl}/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY },
    body: JSON.stringify(TEST_CASHIER),
  });
  writeStored(ACCESS_TOKEN_KEY, ((await answer.json()) as { token: string }).token);
}

async function storeLocalRows(flags: { terminalActive?: boolean; branchActive?: boolean; withholding?: boolean } = {}) {
  await upsertLocalBranches([
    { id: TEST_BRANCH, name: 'Sucursal guardada', rif: null, isActive: flags.branchActive ?? true, isWithholdingAgent: flags.withholding ?? false },
  ]);
  await upsertLocalTerminals([{ id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1', name: 'Mostrador', isActive: flags.terminalActive ?? true }]);
}

const selectionOf = (over: Partial<TerminalSelection['branch']> = {}): TerminalSelection => ({
  branch: { id: TEST_BRANCH, name: 'Sucursal guardada', rif: '', isActive: true, isWithholdingAgent: false, ...over },
  terminal: { id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1', name: 'Mostrador', isActive: true },
});

describe('resolution', () => {
  test('local rows give the selection without any request', async () => {
    await storeLocalRows({ withholding: true });
    await fixture.sim.arm({ route: 'GET /v1/terminals/me', drop: true });
    expect(await resolveTerminalSelection(await getTerminalPairing())).toEqual({ selection: selectionOf({ isWithholdingAgent: true }) });
    expect(await fixture.sim.requests()).toEqual([]);
  });

  test.each([
    { flags: { terminalActive: false, branchActive: false }, tipo: 'caja-desactivada' },
    { flags: { branchActive: false }, tipo: 'sucursal-desactivada' },
  ])('local flags $flags give "$tipo" and no selection', async ({ flags, tipo }) => {
    await storeLocalRows(flags);
    const resolution = await resolveTerminalSelection(await getTerminalPairing());
    expect(resolution).toMatchObject({ problema: { tipo } });
  });

  test('without local rows the back end is asked (the branch withholding taken as a flag)', async () => {
    await signIn();
    await fixture.sim.control('POST', `/branches/${TEST_BRANCH}`, { isWithholdingAgent: true });
    const resolution = await resolveTerminalSelection(await getTerminalPairing());
    expect(resolution).toEqual({
      selection: {
        branch: { id: TEST_BRANCH, name: 'Sucursal de prueba', rif: 'J-00000000-0', isActive: true, isWithholdingAgent: true },
        terminal: { id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1', name: 'Caja de prueba', isActive: true },
      },
    });
  });

  test('without local rows a branch deactivated in the back office is the problem', async () => {
    await signIn();
    await fixture.sim.control('POST', `/branches/${TEST_BRANCH}`, { isActive: false });
    expect(await resolveTerminalSelection(await getTerminalPairing())).toMatchObject({ problema: { tipo: 'sucursal-desactivada' } });
  });

  test('without local rows and without network the till says it needs the server once', async () => {
    await fixture.sim.close();
    const resolution = await resolveTerminalSelection(await getTerminalPairing());
    expect(resolution).toMatchObject({ problema: { tipo: 'sin-red', pasajero: true } });
    if (!('problema' in resolution)) throw new Error('expected a problem');
    expect(resolution.problema.queHacer.startsWith(PREFIJO_SIN_DATOS_GUARDADOS)).toBe(true);
  });

  test('without a pairing nothing is resolved and nothing is wrong', async () => {
    expect(await resolveTerminalSelection(null)).toEqual({ nada: true });
  });
});

describe('validation of a stored selection', () => {
  test('local flags decide when both rows are stored', async () => {
    await storeLocalRows({ terminalActive: false });
    expect(await validateTerminalSelection(selectionOf())).toMatchObject({ tipo: 'caja-desactivada' });
  });

  test('without local rows a till deactivated in the back office loses its selection', async () => {
    await signIn();
    await fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { isActive: false });
    expect(await validateTerminalSelection(selectionOf())).toMatchObject({ tipo: 'caja-desactivada', titulo: 'Esta caja está desactivada' });
  });

  test('without local rows and without network the stored selection stands', async () => {
    await fixture.sim.close();
    expect(await validateTerminalSelection(selectionOf())).toBeNull();
  });
});

test('a stored selection belongs to this till only when it names the pairing', async () => {
  const pairing = await getTerminalPairing();
  expect(selectionMatchesPairing(selectionOf(), pairing)).toBe(true);
  const other = selectionOf();
  other.terminal = { ...other.terminal, id: 't-2' };
  expect(selectionMatchesPairing(other, pairing)).toBe(false);
  expect(selectionMatchesPairing(selectionOf(), null)).toBe(false);
});

test('the branch refresh merges what the local row says now, and nothing when it says the same', async () => {
  await storeLocalRows({ withholding: true });
  expect(await branchRefreshedFromLocal(selectionOf({ isWithholdingAgent: true }))).toBeNull();
  expect((await branchRefreshedFromLocal(selectionOf({ name: 'Nombre viejo' })))?.branch).toEqual(selectionOf({ isWithholdingAgent: true }).branch);
});

test.each(['{no es json', '{"branch":{"id":"b"}}', '[]', 'null'])('stored selection %s reads as none', (raw) => {
  localStorage.setItem(TERMINAL_SELECTION_KEY, raw);
  expect(readStoredTerminalSelection()).toBeNull();
});
