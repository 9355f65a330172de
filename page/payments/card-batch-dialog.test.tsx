// @vitest-environment jsdom
// «Cierre de lote del punto de venta» over the real schema with a pin pad of the contract's
// shape: "Cerrar lote" waits for a reading and for unresolved charges, the comparison texts,
// a refused close offering the forced one, and "Terminal no Registrado" only informing.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { beginTerminalCharge, resolveTerminalCharge } from '../local-db/card-journal';
import { select } from '../local-db/db';
import { saveSuspendedTicket } from '../local-db/parked-sales';
import { replaceLocalPaymentMethods } from '../local-db/payment-methods';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { Acquirer, BatchTotals, CardPaymentProvider, TerminalResult } from '../providers/types';
import { toSuspendedTicketRecord, type SuspendedTicket } from '../sales/parked-sales';
import { ToastArea } from '../shell/toast-area';
import { CardTerminalAdminDialog, NO_TERMINALS, READ_FIRST } from './card-batch-dialog';
import { usePrinterTill } from './testing/printer-till';

useLocalDb();
usePrinterTill({ apiKey: 'k', terminalId: 't-1', branchId: 'b-1', terminalCode: '01', pairedAt: '2026-12-01T12:00:00Z' });
afterEach(cleanup);

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await setLocalSetting('pos_servicios_de_pago', JSON.stringify({ proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['pinpad'] }));
  await replaceLocalPaymentMethods([{ id: 'm1', code: 'TDD', label: 'Punto integrado', kind: 'punto_venta', posDriver: 'sitef', sortOrder: 1 }]);
});

const totals = (totalBs: number, batch = '12'): BatchTotals => ({
  terminal: '12345678', batch, creditBs: 0, creditCount: 0, debitBs: totalBs, debitCount: 1, totalBs, verifierCode: '5E0A1C',
});

function pinPad(reportTotal = 1000) {
  const closes: { acquirer: Acquirer; forced: boolean }[] = [];
  const closeAnswers: TerminalResult[] = [];
  let report: TerminalResult = { approved: true, outcome: 'approved', message: 'Reporte del lote (Platco).', batch: '12', batchTotals: totals(reportTotal) };
  const provider: CardPaymentProvider = {
    key: 'sitef', brand: { logoUrl: '/logo-sitef.png', name: 'SiTef' },
    checkTerminal: async () => ({ connected: true, message: 'ok', raw: null }),
    sale: async () => ({ approved: false, outcome: 'bad_request', message: '' }),
    batchReport: async () => report,
    closeBatch: async (acquirer, forced = false) => {
      closes.push({ acquirer, forced });
      return closeAnswers.shift() ?? { approved: true, outcome: 'approved', message: 'Cierre aprobado.', batch: '12', batchTotals: totals(reportTotal) };
    },
  };
  return { find: () => provider, closes, closeAnswers, setReport: (r: TerminalResult) => (report = r) };
}

async function charge(id: string, amountBs: number, status: 'settled' | 'in_flight' = 'settled') {
  await beginTerminalCharge({ id, clientUuid: null, provisionalNumber: id, provider: 'sitef', methodCode: 'TDD', cardType: 'debito', amountBs });
  if (status === 'settled') await resolveTerminalCharge({ id, status, batch: '12' });
}

function show(find: () => CardPaymentProvider) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <ToastArea />
      <CardTerminalAdminDialog open onClose={() => {}} findProvider={find} />
    </QueryClientProvider>,
  );
}

const card = () => screen.findByTestId('lote-sitef');
const closeButton = async () => within(await card()).getByRole('button', { name: 'Cerrar lote' });

/** A batch of Bs. 1.000,00 read (it matches), then "Cerrar lote" confirmed; the pin pad answers the close with `answer`. */
async function readAndClose(answer: TerminalResult) {
  await charge('a', 1000);
  const pad = pinPad();
  pad.closeAnswers.push(answer);
  show(pad.find);
  fireEvent.click(within(await card()).getByRole('button', { name: 'Leer totales del equipo' }));
  await screen.findByText('El monto cuadra con el equipo.');
  fireEvent.click(await closeButton());
  const confirm = await screen.findByRole('dialog', { name: '¿Cerrar el lote?' });
  expect(within(confirm).getByText('Equipo Bs. 1.000,00 · sistema Bs. 1.000,00')).toBeTruthy();
  fireEvent.click(within(confirm).getByRole('button', { name: 'Cerrar lote' }));
  return pad;
}

describe('CardTerminalAdminDialog', () => {
  test('"Cerrar lote" is disabled before a reading and enabled after it', async () => {
    await charge('a', 999.99);
    show(pinPad().find);
    expect(await within(await card()).findByText(READ_FIRST)).toBeTruthy();
    expect((await closeButton()).hasAttribute('disabled')).toBe(true);
    fireEvent.click(within(await card()).getByRole('button', { name: 'Leer totales del equipo' }));
    expect(await screen.findByText('El monto cuadra con el equipo.')).toBeTruthy();
    expect((await closeButton()).hasAttribute('disabled')).toBe(false);
  });

  test('"Cerrar lote" stays disabled after a reading while a charge is unresolved', async () => {
    await charge('a', 999.99);
    await charge('b', 5, 'in_flight');
    show(pinPad().find);
    expect(await screen.findByText('Hay 1 cobro sin resolver')).toBeTruthy();
    fireEvent.click(within(await card()).getByRole('button', { name: 'Leer totales del equipo' }));
    await within(await card()).findByRole('button', { name: 'Volver a leer' });
    expect((await closeButton()).hasAttribute('disabled')).toBe(true);
  });

  test('unresolved card money held by a parked sale says where it waits', async () => {
    await charge('b', 146, 'in_flight');
    const ticket = {
      id: 'parq-1', docRef: 'V-1', createdAt: Date.UTC(2026, 11, 17, 13, 0), customer: { doc: 'V-1', name: 'Ana' },
      lines: [{ productId: 'p-1', sku: 'p-1', name: 'Producto', unitPrice: 4, quantity: 1, discount: 0, vatRate: 0 }],
      payments: [{ id: 1, method: 'TDD', amountUSD: 4, isFx: false, terminalChargeId: 'b' }], context: {},
    } as unknown as SuspendedTicket;
    await saveSuspendedTicket(toSuspendedTicketRecord(ticket, { branchId: 'b-1', cashierName: 'Ana', terminalId: 't-1' }));
    show(pinPad().find);
    expect(await screen.findByText(/De esos, \$4\.00 están esperando en una venta parqueada\. Recupérela con Shift\+F8/)).toBeTruthy();
  });

  test('two cents apart: "Descuadre de Bs. 0,02" and why', async () => {
    await charge('a', 999.98);
    show(pinPad().find);
    fireEvent.click(within(await card()).getByRole('button', { name: 'Leer totales del equipo' }));
    expect(await screen.findByText('Descuadre de Bs. 0,02')).toBeTruthy();
    expect(screen.getByText(/^El equipo cobró más de lo que el sistema registró/)).toBeTruthy();
  });

  test('a refused close offers the forced one, which closes with forced true without asking again', async () => {
    const pad = await readAndClose({ approved: false, outcome: 'rejected', message: 'Error en el cierre de lote.' });
    expect(await screen.findByText('El cierre normal no salió')).toBeTruthy();
    expect(await screen.findByText('No se cerró el lote: Error en el cierre de lote.')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: 'Forzar el cierre del lote' }));
    expect(await screen.findByText(/^Lote cerrado a la fuerza\./)).toBeTruthy();
    expect(pad.closes).toEqual([{ acquirer: 'platco', forced: false }, { acquirer: 'platco', forced: true }]);
    await waitFor(() => expect(screen.queryByText('lote 12 · Bs. 1.000,00')).toBeNull());
    expect(await select('SELECT ok FROM terminal_batches WHERE kind = ? ORDER BY created_at, rowid', ['close'])).toEqual([{ ok: 0 }, { ok: 1 }]);
  });

  test('"Terminal no Registrado" on a close only informs: no forced-close warning', async () => {
    await readAndClose({ approved: false, outcome: 'terminal_error', message: 'El punto de venta respondió: Terminal no Registrado' });
    expect(await screen.findByText('Esta terminal no opera Platco: no hay lote que cerrar ahí.')).toBeTruthy();
    expect(screen.queryByText('El cierre normal no salió')).toBeNull();
  });

  test('no terminal configured says there is nothing to close', async () => {
    await replaceLocalPaymentMethods([{ id: 'm2', code: 'EFE', label: 'Efectivo', kind: 'efectivo' }]);
    show(pinPad().find);
    expect(await screen.findByText(NO_TERMINALS)).toBeTruthy();
  });
});
