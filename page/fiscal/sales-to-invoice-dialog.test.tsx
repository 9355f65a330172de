// @vitest-environment jsdom
// «Ventas por facturar» over a real pos.db and the back-end simulator: the three lists, the
// refusal of a void by card, the failed emission set aside, and a server it cannot reach.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { countPendingEmissions, enqueuePendingEmission } from '../local-db/emission-journal';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { minimalSale } from '../model/testing/ticket-payloads';
import { syncPendingTickets } from '../sync/upload-pass';
import { EMISSION_SET_ASIDE } from './deferred-invoice';
import { NOTHING_TO_INVOICE, SalesToInvoiceDialog, SERVER_UNREACHABLE } from './sales-to-invoice-dialog';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from './settings';

const fx = useClientFixture();
useLocalDb();
beforeEach(() => {
  fx.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  resetFiscalSettingsForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const queue = (uuid: string, payments: unknown[]) => enqueuePendingTicket({
  clientUuid: uuid, cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null, exchangeRateUsdBs: 36.5,
  payload: { ...minimalSale(uuid), terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, provisionalNumber: uuid === 'q-1' ? '1000051' : '1000052', payments },
});

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <SalesToInvoiceDialog open branchId={TEST_BRANCH} terminalId={TEST_TERMINAL} terminalCode="CAJA-01" onClose={() => {}} />
      <Toaster />
    </QueryClientProvider>,
  );
  return screen.getByRole('dialog', { name: 'Ventas por facturar' });
}

test('the queued sale, the server\'s sale and the failed emission are listed; a void of a sale paid by card is refused; «Descartar» sets the emission aside', async () => {
  await queue('q-1', [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 3.1781, amountBs: 116 }]);
  await syncPendingTickets(TEST_BRANCH); // the first goes up: the server holds it without a document
  await queue('q-2', [{ paymentMethod: 'TDD', amountUsd: 3.1781, amountBs: 116 }]);
  await enqueuePendingEmission({ clientUuid: 'e-1', ticketClientUuid: 'e-1', methodKey: 'hka_fiscal', port: 'COM3', commands: [], error: 'Sin papel' });
  const dialog = show();

  const queued = await within(dialog).findByRole('group', { name: 'Venta 1000052' }, { timeout: 5_000 });
  expect(within(dialog).getByRole('region', { name: 'En la cola de esta caja' })).toBeTruthy();
  expect(within(dialog).getByRole('group', { name: 'Venta 1000051' })).toBeTruthy();
  fireEvent.click(within(queued).getByRole('button', { name: 'Anular' }));
  expect(await screen.findByText(/^Esta venta se cobró con tarjeta de débito: anularla no le devuelve ese dinero al cliente\./)).toBeTruthy();
  expect(screen.queryByRole('dialog', { name: /^Anular la venta/ })).toBeNull();

  const emission = within(dialog).getByRole('group', { name: 'Emisión hka_fiscal' });
  expect(within(emission).getByText('0 intento(s) · Sin papel')).toBeTruthy();
  fireEvent.click(within(emission).getByRole('button', { name: 'Descartar' }));
  expect(await screen.findByText(EMISSION_SET_ASIDE)).toBeTruthy();
  expect(await countPendingEmissions()).toBe(0);
});

test('a server it cannot reach is said as an error when nothing else is listed; nothing at all says so', async () => {
  await fx.sim.arm({ route: 'GET /v1/sales/tickets/pending-fiscal', status: 503, times: 1 });
  let dialog = show();
  expect(await within(dialog).findByText(SERVER_UNREACHABLE, {}, { timeout: 5_000 })).toBeTruthy();
  cleanup();
  dialog = show();
  expect(await within(dialog).findByText(NOTHING_TO_INVOICE, {}, { timeout: 5_000 })).toBeTruthy();
});
