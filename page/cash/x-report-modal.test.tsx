// @vitest-environment jsdom
// The X report dialog over a real pos.db and the back-end simulator: the server's figures
// online, and the till's own with the note when the server cannot be reached; the money
// parked sales hold; the fiscal machine's X report through a bridge stand-in.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { replaceSuspendedTickets } from '../local-db/parked-sales';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { toSuspendedTicketRecord } from '../sales/parked-sales';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from '../fiscal/settings';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { X_FISCAL_IMPRESO } from './fiscal-x-section';
import { openCashSession } from './shift-operations';
import { testOpening, useShiftFixture } from './testing/shift-fixture';
import { NOTA_X_LOCAL, XReportModal } from './x-report-modal';

const fx = useShiftFixture();
afterEach(() => {
  cleanup();
  resetFiscalSettingsForTests();
});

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

const parked = (id: string, payments: { method: string; amountUSD: number; terminalChargeId?: string }[]) => toSuspendedTicketRecord({
  id, docRef: id, createdAt: Date.UTC(2026, 11, 17, 13), customer: null, context: null,
  lines: [{ unitPrice: 30, quantity: 1 }],
  payments,
}, { branchId: TEST_BRANCH, cashierName: 'Ana', terminalId: TEST_TERMINAL });

test.each([
  { name: 'none parked', tickets: [], text: null },
  {
    name: 'a card payment only', tickets: [parked('A', [{ method: 'DEBITO', amountUSD: 12.5, terminalChargeId: 'c-1' }])],
    text: 'Hay $12,50 cobrado en 1 venta(s) parqueada(s), que NO es venta y no entra en este arqueo.',
  },
  {
    name: 'cash among it', tickets: [parked('A', [{ method: 'EFECTIVO_USD', amountUSD: 20 }, { method: 'PAGO_MOVIL', amountUSD: 5 }]), parked('B', []), parked('C', [{ method: 'EFECTIVO_BS', amountUSD: 2.5 }])],
    text: 'Hay $27,50 cobrado en 2 venta(s) parqueada(s), que NO es venta y no entra en este arqueo. De eso, $22,50 son billetes que sí están en la gaveta: al contarla va a tener esa diferencia de más.',
  },
])('parked money, $name', async ({ tickets, text }) => {
  await replaceSuspendedTickets(TEST_TERMINAL, tickets);
  show();
  expect(await screen.findByText('Esperado USD')).toBeTruthy();
  if (text) expect(await screen.findByText(text)).toBeTruthy();
  else expect(screen.queryByText(/venta\(s\) parqueada\(s\)/)).toBeNull();
});

describe('the fiscal machine\'s X report', () => {
  let bridge: BridgeStandIn;
  beforeEach(() => {
    fx.stores.saved.set(FISCAL_SETTINGS_FILE, { enabled: true, port: '/dev/ttyFISCAL' });
    resetFiscalSettingsForTests();
    bridge = installBridgeStandIn(() => JSON.stringify({ ok: true, report: 'X', machine_serial: 'Z1A0000001', last_invoice_number: '00000123', general_rate1_sale: 100, general_rate1_tax: 16 }));
  });

  const press = async () => {
    show();
    const section = (await screen.findByText('Reporte X fiscal (máquina)')).parentElement as HTMLElement;
    fireEvent.click(within(section).getByRole('button', { name: 'Imprimir Reporte X fiscal' }));
    return section;
  };

  test('printed on the till\'s port: the success and the report\'s figures', async () => {
    const section = await press();
    expect(await within(section).findByText(X_FISCAL_IMPRESO)).toBeTruthy();
    expect(within(section).getByText(/Última factura: 00000123/)).toBeTruthy();
    expect(within(section).getByText(/Ventas netas: Bs\. 116,00/)).toBeTruthy();
    expect(bridge.calls.filter((c) => c.cmd.startsWith('hka_'))).toEqual([expect.objectContaining({ cmd: 'hka_print_x', args: expect.objectContaining({ port: '/dev/ttyFISCAL' }) })]);
  });

  test('the printer\'s refusal is shown as it said it', async () => {
    bridge.answer(() => JSON.stringify({ ok: false, message: 'Tapa abierta' }));
    const section = await press();
    expect(await within(section).findByText('Tapa abierta')).toBeTruthy();
    expect(within(section).queryByText(X_FISCAL_IMPRESO)).toBeNull();
  });
});
