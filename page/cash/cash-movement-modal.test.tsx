// @vitest-environment jsdom
// The cash movement dialog as the cashier uses it, over a real pos.db and the back-end
// simulator on loopback: the drawer's limit on a dollar payout, and a bolivar deposit
// that reaches the server with its voucher number.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { recordCashBills } from '../local-db/drawer';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { CashMovementModal } from './cash-movement-modal';
import { openCashSession } from './shift-operations';
import { testOpening, useShiftFixture } from './testing/shift-fixture';

const fx = useShiftFixture();
afterEach(cleanup);

let sessionId = '';
beforeEach(async () => {
  const { session } = await openCashSession(testOpening({ openingAmountUsd: 20, openingAmountBs: 500, openingDenominations: [{ count: 1, currency: 'USD', denomination: 20 }] }));
  sessionId = session.id;
  await recordCashBills([{ cashSessionId: sessionId, currency: 'USD', denomination: 20, serial: 'AB100', direction: 'in', reason: 'opening', terminalId: TEST_TERMINAL }]);
});

function show(onClose = vi.fn()) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, networkMode: 'always' } } });
  render(
    <QueryClientProvider client={client}>
      <CashMovementModal open cashSessionId={sessionId} exchangeRate={36.5} cashierUserId="u-1" openingBs={500} openingUsd={20} onClose={onClose} />
    </QueryClientProvider>,
  );
  return onClose;
}

test('a payout of two $20 with one in the drawer is refused, naming the missing bill', async () => {
  show();
  fireEvent.click(screen.getByRole('button', { name: 'Retiro' }));
  fireEvent.click(screen.getByRole('button', { name: 'Dólares' }));
  await screen.findByText('En la gaveta: 1×$20');
  fireEvent.change(screen.getByLabelText('$20'), { target: { value: '2' } });
  fireEvent.change(screen.getByLabelText(/Motivo/), { target: { value: 'Pago a proveedor' } });
  expect(await screen.findByText('No hay esos billetes en la gaveta: falta $20.')).toBeTruthy();
  expect((screen.getByRole('button', { name: 'Registrar retiro' }) as HTMLButtonElement).disabled).toBe(true);
});

test('a bolivar deposit reaches the server with its voucher number and closes the dialog', async () => {
  const onClose = show();
  fireEvent.change(screen.getByLabelText('Monto en Bs'), { target: { value: '365' } });
  fireEvent.change(screen.getByLabelText(/Motivo/), { target: { value: 'Sencillo para vueltos' } });
  fireEvent.click(screen.getByRole('button', { name: 'Registrar carga' }));
  await waitFor(() => expect(onClose).toHaveBeenCalled());
  const posted = (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/movements'));
  expect(posted.map((r) => r.body)).toEqual([expect.objectContaining({
    type: 'deposit', paymentMethod: 'EFECTIVO_BS', amountBs: 365, amountUsd: 10, numero: 'CAR-CAJA-T1-000001', notes: 'Sencillo para vueltos', enLinea: true,
  })]);
});
