// @vitest-environment jsdom
// The finished ticket over a real pos.db, the back-end simulator on loopback and the
// real supervisor PIN: a queued sale turning saved once the upload pass takes it, the
// document that forbids the void, the void's reason, PIN and request, the offline
// refusal, and a drawer that cannot be refreshed after the server voided.
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import bcrypt from 'bcryptjs';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { execute } from '../local-db/db';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { upsertLocalCashSession } from '../local-db/shifts';
import { upsertLocalSupervisors } from '../local-db/staff';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { minimalSale } from '../model/testing/ticket-payloads';
import { voidRuleMessages } from '../model/void-step';
import { queryClient } from '../shell/query-client';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import { syncPendingTickets } from '../sync/upload-pass';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import type { FinishedTicket } from './checkout-run';
import { TicketDialog } from './ticket-dialog';

const fx = useClientFixture();
useLocalDb();

const UUID = 'c0ffee00-0000-4000-8000-000000000777';
const TILL = { branchId: TEST_BRANCH, terminalId: TEST_TERMINAL, cashierId: 'u-cajero1' };

beforeEach(async () => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await upsertLocalSupervisors([{ id: 'u-super', fullName: 'Supervisora', pinHash: bcrypt.hashSync('2468', 4), permissions: ['pos.void'] }]);
});
afterEach(() => {
  cleanup();
  queryClient.clear();
});

const base: FinishedTicket = {
  id: UUID, clientUuid: UUID, ticketNumber: null, provisionalNumber: '1000045', totalUsd: 2.32, totalBs: 1160, changeUsd: 0,
  igtfAmountUsd: 0, vatAmountUsd: 0.32, documentNumber: null, controlNumber: null, facturaTermica: false,
  lines: [{ productId: 'p-1', name: 'Acetaminofén 500 mg', quantity: 2 }],
};

async function queueSale() {
  await enqueuePendingTicket({
    clientUuid: UUID, cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null,
    exchangeRateUsdBs: 500, payload: { ...minimalSale(UUID), terminalId: TEST_TERMINAL, branchId: TEST_BRANCH },
  });
  await upsertLocalSaleTicket({
    id: UUID, ticketNumber: null, provisionalNumber: '1000045', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, cashSessionId: 'cs-1',
    customerId: null, status: 'finalized', type: 'sale', totalUsd: 2.32, exchangeRateUsdBs: 500, createdAt: '2026-12-17 14:00:00',
    payload: { clientUuid: UUID },
  });
}

/** A sale the server registered: its id and number as the checkout's ticket carries them. */
async function postedTicket(): Promise<FinishedTicket> {
  await queueSale();
  await syncPendingTickets(TEST_BRANCH);
  const sales = ((await fx.sim.control('GET', '/records')) as { sales: { id: string; ticketNumber: string }[] }).sales;
  const sale = sales[0]!;
  return { ...base, id: sale.id, ticketNumber: sale.ticketNumber };
}

function show(ticket: FinishedTicket, onClose = vi.fn()) {
  render(
    <QueryClientProvider client={queryClient}>
      <TicketDialog open ticket={ticket} exchangeRate={500} onClose={onClose} till={TILL} />
      <Toaster />
    </QueryClientProvider>,
  );
  return onClose;
}

const button = (name: string) => screen.queryByRole('button', { name }) as HTMLButtonElement | null;
const voidRequests = async () => (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/void'));

async function askVoid(reason: string) {
  fireEvent.click(button('Anular')!);
  fireEvent.change(screen.getByLabelText('Motivo (mín. 5 caracteres)'), { target: { value: reason } });
}

async function givePin() {
  fireEvent.click(button('Continuar con PIN')!);
  fireEvent.change(await screen.findByLabelText('PIN'), { target: { value: '2468' } });
  fireEvent.click(button('Autorizar')!);
}

test('a queued sale reads OFFLINE, and turns GUARDADA with its server number once the upload pass takes it', async () => {
  await queueSale();
  show({ ...base, isPending: true, status: 'finalized', type: 'sale' });
  expect(screen.getByText('OFFLINE')).toBeTruthy();
  expect(screen.getByText('Se sincronizará al volver la conexión')).toBeTruthy();
  await syncPendingTickets(TEST_BRANCH);
  const { sales } = (await fx.sim.control('GET', '/records')) as { sales: { ticketNumber: string }[] };
  expect(await screen.findByText(`Ya está en el servidor · Ticket #${sales[0]!.ticketNumber}`, undefined, { timeout: 10_000 })).toBeTruthy();
  expect(screen.getByText('GUARDADA')).toBeTruthy();
});

test.each([
  { what: 'a fiscal invoice', over: { documentNumber: '00000042' }, chip: 'Factura fiscal Nº 00000042' },
  { what: 'a contingency invoice', over: { documentNumber: 'A-120', controlNumber: '5001' }, chip: 'Factura de contingencia A-120 · control 5001' },
  { what: 'a thermal receipt', over: { documentNumber: '17', facturaTermica: true }, chip: 'Comprobante no fiscal Nº 17 (ticketera)' },
])('a ticket with $what printed offers no "Anular"', ({ over, chip }) => {
  show({ ...base, ticketNumber: '9', ...over });
  expect(screen.getByText(chip)).toBeTruthy();
  expect(screen.getByText('Procesado correctamente · Ref 1000045')).toBeTruthy();
  expect(screen.getByText('Con la factura impresa no se anula: se reversa con una devolución, que emite la nota de crédito.')).toBeTruthy();
  expect(button('Anular')).toBeNull();
});

describe('voiding a posted ticket', () => {
  test('a reason of 4 characters keeps the PIN away and 5 allow it; the void goes with the reason and the supervisor', async () => {
    const ticket = await postedTicket();
    const onClose = show(ticket);
    expect(screen.getByText('Pendiente de emisión de documento fiscal')).toBeTruthy();
    await askVoid('  abcd  ');
    expect(button('Continuar con PIN')!.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Motivo (mín. 5 caracteres)'), { target: { value: ' Error ' } });
    expect(button('Continuar con PIN')!.disabled).toBe(false);
    await givePin();
    expect(await screen.findByText(`Ticket #${ticket.ticketNumber} anulado.`)).toBeTruthy();
    expect(onClose).toHaveBeenCalled();
    const [sent] = await voidRequests();
    expect(sent?.path).toBe(`/v1/sales/tickets/${ticket.id}/void`);
    expect(sent?.body).toEqual({ reason: 'Error', cashierUserId: 'u-super' });
  });

  test('offline it shows why it cannot and sends nothing', async () => {
    const ticket = await postedTicket();
    setConnectivityOffline();
    const onClose = show(ticket);
    expect(screen.getByText(voidRuleMessages.subidaSinRed)).toBeTruthy();
    await askVoid('Cliente desistió');
    fireEvent.click(button('Continuar con PIN')!);
    expect(screen.queryByLabelText('PIN')).toBeNull();
    // In the dialog and as the error toast.
    await waitFor(() => expect(screen.getAllByText(voidRuleMessages.subidaSinRed)).toHaveLength(2));
    expect(await voidRequests()).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  test('a drawer that cannot be read after the server voided is a warning beside the done void', async () => {
    const ticket = await postedTicket();
    await upsertLocalCashSession({
      id: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: '2026-12-17 12:00:00', closedAt: null,
      openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {},
    });
    const onClose = show(ticket);
    await askVoid('Cliente desistió');
    await execute('ALTER TABLE local_cash_sessions RENAME TO local_cash_sessions_gone');
    await givePin();
    expect(await screen.findByText(`Ticket #${ticket.ticketNumber} anulado.`)).toBeTruthy();
    expect(await screen.findByText(/La venta quedó anulada, pero no se pudo refrescar la gaveta/)).toBeTruthy();
    expect(onClose).toHaveBeenCalled();
    expect(await voidRequests()).toHaveLength(1);
  });
});

test('a queued sale is discarded before it reaches the server', async () => {
  await queueSale();
  setConnectivityOffline();
  const onClose = show({ ...base, isPending: true });
  await askVoid('Cliente desistió');
  await givePin();
  expect(await screen.findByText('Venta descartada antes de llegar al servidor. Stock restituido.')).toBeTruthy();
  expect(onClose).toHaveBeenCalled();
});
