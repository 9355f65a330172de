// @vitest-environment jsdom
// The till close as the cashier meets it, over a real pos.db and the back-end simulator on
// loopback: a document half-way blocks until its resolution is read again (3 s), a manual
// terminal charged after its last batch close sends her to close it, and a count that
// squares still asks a supervisor before the close reaches the server.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import bcrypt from 'bcryptjs';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { anotarCierreTranscrito } from '../local-db/card-journal';
import { execute, select } from '../local-db/db';
import { anotarEnLaGaveta } from '../local-db/drawer';
import { beginEmissionAttempt, markEmissionDone } from '../local-db/emission-journal';
import { replaceLocalPaymentMethods } from '../local-db/payment-methods';
import { upsertLocalSupervisors } from '../local-db/staff';
import { closeWirelessBatchOnServer } from '../payments/wireless-close';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { batchesToCloseBeforeShiftEnd } from './close-blocks';
import { CLOSE_REREAD_MS, readServerCloses, readShiftCardActivity } from './close-reads';
import { CashCloseModal } from './cash-close-modal';
import type { CashSession } from './cash-session';
import { openCashSession } from './shift-operations';
import { testOpening, useShiftFixture } from './testing/shift-fixture';

const fx = useShiftFixture();
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

let session: CashSession;
beforeEach(async () => {
  session = (await openCashSession(testOpening())).session;
  await replaceLocalPaymentMethods([
    { id: 'pm-usd', code: 'EFECTIVO_USD', label: 'Efectivo ($)', currency: 'USD', kind: 'efectivo', sortOrder: 1 },
    { id: 'pm-bs', code: 'EFECTIVO_BS', label: 'Efectivo (Bs)', currency: 'VES', kind: 'efectivo', sortOrder: 2 },
    { id: 'pm-p1', code: 'PUNTO1', label: 'Punto 1', currency: 'VES', kind: 'punto_venta', sortOrder: 3 },
  ]);
});

function show(props: { onClosed?: () => void; onOpenBatchClose?: () => void } = {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, networkMode: 'always' } } });
  render(
    <QueryClientProvider client={client}>
      <CashCloseModal open session={session} cashier={{ id: 'u-1', name: 'Cajera de Prueba' }} onClose={() => {}} {...props} />
    </QueryClientProvider>,
  );
}

const confirmButton = () => screen.getByRole('button', { name: 'Confirmar conteo' }) as HTMLButtonElement;

test('one document half-way: "Confirmar conteo" stays disabled; once resolved, the next read 3 s later lifts the block', async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  await beginEmissionAttempt({
    clientUuid: 'e-1', ticketClientUuid: 'v-1', methodKey: 'hka_fiscal', port: 'COM3', counterBefore: 100, counterKind: 'invoice', machineSerial: 'Z1', salePayload: {},
  });
  show();
  expect(await screen.findByText('Hay 1 documento a medias: no se puede cerrar el turno.')).toBeTruthy();
  expect(screen.getByText(/^sin número\. La caja se interrumpió mientras los imprimía/)).toBeTruthy();
  expect(screen.getByRole('button', { name: 'Resolverlos' })).toBeTruthy();
  expect(confirmButton().disabled).toBe(true);

  await markEmissionDone('e-1', '101');
  await act(() => vi.advanceTimersByTimeAsync(CLOSE_REREAD_MS));
  await waitFor(() => expect(screen.queryByText('Hay 1 documento a medias: no se puede cerrar el turno.')).toBeNull());
  await waitFor(() => expect(confirmButton().disabled).toBe(false));
});

describe('a manual terminal', () => {
  const charge = (id: string) => anotarEnLaGaveta(session.id, { id, kind: 'receivable_payment', paymentMethod: 'PUNTO1', amountUsd: 5, amountBs: 200, posTerminalCode: 'PUNTO1', cardType: 'debito' });
  const at = (id: string, when: string) => execute('UPDATE cash_ledger SET created_at = ? WHERE id = ?', [when, id]);

  test('closed in the till after every charge does not block; one charge after it does; the server\'s later close counts too', async () => {
    await charge('c-1');
    await at('c-1', '2026-12-17 10:00:00');
    await anotarCierreTranscrito({ id: 'l-1', metodo: 'PUNTO1', lote: '7', creditoBs: 0, debitoBs: 200, cajeroId: 'u-1', cantidad: 1, subido: false });
    await execute("UPDATE terminal_batches SET created_at = '2026-12-17 10:00:00' WHERE id = 'l-1'");
    const pending = async () => batchesToCloseBeforeShiftEnd(await readShiftCardActivity(session.id), ['PUNTO1'], await readServerCloses(['PUNTO1']));
    expect(await pending()).toEqual([]);

    await charge('c-2');
    await at('c-2', '2026-12-17 10:05:00');
    expect(await pending()).toEqual([{ code: 'PUNTO1', cobros: 1, sinCierre: false }]);

    await closeWirelessBatchOnServer({ id: 'l-2', metodo: 'PUNTO1', cajeroId: 'u-1', lote: '8', cantidad: 1, debitoBs: 200, creditoBs: 0 });
    expect(await pending()).toEqual([]);
  });

  test('a charge after the last close: the block names it, and "Confirmar conteo" sends the cashier to the batch close', async () => {
    await charge('c-1');
    const onOpenBatchClose = vi.fn();
    show({ onOpenBatchClose });
    expect(await screen.findByText('Falta el cierre de lote de «Punto 1»: no se puede cerrar el turno.')).toBeTruthy();
    expect(screen.getByText(/^«Punto 1»: 1 cobro en este turno y ningún cierre de lote\./)).toBeTruthy();
    await waitFor(() => expect(confirmButton().disabled).toBe(false));
    fireEvent.click(confirmButton());
    expect(onOpenBatchClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByText('Diferencia por método')).toBeNull();
  });
});

test('a count that squares still asks a supervisor ("cash.adjust"); the close reaches the server with the supervisor', async () => {
  await upsertLocalSupervisors([{ id: 's-1', fullName: 'Supervisora', pinHash: bcrypt.hashSync('2468', 4), permissions: ['cash.adjust'] }]);
  const onClosed = vi.fn();
  show({ onClosed });
  await waitFor(() => expect(confirmButton().disabled).toBe(false));
  fireEvent.change(screen.getByLabelText('$20'), { target: { value: '2' } });
  fireEvent.change(screen.getByLabelText('Efectivo (Bs) declarado'), { target: { value: '150' } });
  expect(screen.getByText('Antes de confirmar el conteo: Diga adónde van los 2 billetes de $20 que contó sin registro.')).toBeTruthy();
  expect(confirmButton().disabled).toBe(true);
  fireEvent.click(screen.getByRole('button', { name: 'Todo queda de fondo' }));
  fireEvent.click(confirmButton());
  expect(screen.getByText('Efectivo ($): 0.0000 · cuadrado')).toBeTruthy();
  expect(screen.getByText('Efectivo (Bs): 0.00 · cuadrado')).toBeTruthy();
  expect(screen.queryByText(/^Hay descuadre/)).toBeNull();

  fireEvent.click(screen.getByRole('button', { name: 'Autorizar y cerrar' }));
  expect(await screen.findByText('Ingrese el PIN de supervisor para autorizar el cierre de caja.')).toBeTruthy();
  fireEvent.change(screen.getByLabelText('PIN'), { target: { value: '2468' } });
  fireEvent.click(screen.getByRole('button', { name: 'Autorizar' }));
  await waitFor(() => expect(onClosed).toHaveBeenCalled(), { timeout: 5_000 });
  const shift = ((await fx.sim.control('GET', '/records')) as { cashSessions: Record<string, unknown>[] }).cashSessions.find((s) => s.id === session.id);
  expect(shift).toMatchObject({ terminalId: TEST_TERMINAL, status: 'closed', authorizedByUserId: 's-1', cashierUserId: 'u-1', declaredByMethod: { EFECTIVO_USD: 40, EFECTIVO_BS: 150 } });
  // The two bills without record enter as found and stay as the next opening's float.
  expect(await select("SELECT reason, destination FROM cash_bills ORDER BY rowid")).toEqual([
    { reason: 'found', destination: null }, { reason: 'close', destination: 'fondo' }, { reason: 'found', destination: null }, { reason: 'close', destination: 'fondo' },
  ]);
});
