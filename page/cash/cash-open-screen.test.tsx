// @vitest-environment jsdom
// The opening screen as the cashier uses it, over a real pos.db and the back-end
// simulator on loopback: who may open, and an opening that reaches the server with
// its counted bills written to the drawer.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, expect, test } from 'vitest';
import { select } from '../local-db/db';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { CashOpenScreen, SIN_PERMISO_DE_APERTURA, type CashOpenScreenProps } from './cash-open-screen';
import type { FiscalDaySources } from './fiscal-day-check';
import { useShiftFixture } from './testing/shift-fixture';

const fx = useShiftFixture();
afterEach(cleanup);

// A till without a fiscal printer: the check shows nothing.
const noPrinter = { printer: async () => ({ enabled: true, port: null }) } as unknown as FiscalDaySources;

function show(user: CashOpenScreenProps['user']) {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false, networkMode: 'always' } } })}>
      <CashOpenScreen terminalId={TEST_TERMINAL} terminalCode="CAJA-T1" branchName="Sucursal de prueba" user={user} fiscalSources={noPrinter} />
    </QueryClientProvider>,
  );
}

test('a cashier without "cash.open" is told why, and cannot open', () => {
  show({ id: 'u-9', role: { name: 'cajero' }, permissions: ['pos.sell'] });
  expect(screen.getByText(SIN_PERMISO_DE_APERTURA)).toBeTruthy();
  expect((screen.getByRole('button', { name: 'Abrir sesión' }) as HTMLButtonElement).disabled).toBe(true);
});

test('two $20 bills and Bs 100: the shift opens online with them, and the drawer holds the two bills', async () => {
  show({ id: 'u-1', role: { name: 'cajero' }, permissions: ['pos.sell', 'cash.open'] });
  fireEvent.change(screen.getAllByLabelText('$20')[0]!, { target: { value: '2' } });
  fireEvent.change(screen.getByLabelText('Efectivo Bs inicial'), { target: { value: '100' } });
  fireEvent.click(screen.getByRole('button', { name: 'Abrir sesión' }));
  await waitFor(async () => expect(await select("SELECT direction, reason, denomination FROM cash_bills")).toHaveLength(2));
  const [opened] = (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/open'));
  expect(opened?.body).toMatchObject({
    terminalId: TEST_TERMINAL, cashierUserId: 'u-1', openingAmountUsd: 40, openingAmountBs: 100, openingAmountEur: 0, enLinea: true,
    openingDenominations: [{ count: 2, currency: 'USD', denomination: 20 }],
  });
  expect(await select("SELECT direction, reason, denomination FROM cash_bills")).toEqual([
    { direction: 'in', reason: 'opening', denomination: 20 }, { direction: 'in', reason: 'opening', denomination: 20 },
  ]);
});
