// @vitest-environment jsdom
// «Cobros con tarjeta sin respaldo» over the real schema: what each charge's chip says,
// which ways out each one offers, and where each choice lands in the journal. The pin pad
// is a small provider of the contract's shape; the voucher goes to a bridge stand-in.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { beginTerminalCharge, markTerminalChargeVoided, resolveTerminalCharge, type TerminalChargeRow } from '../local-db/card-journal';
import { select } from '../local-db/db';
import { saveSuspendedTicket } from '../local-db/parked-sales';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { setStoreBackend } from '../platform/store';
import { installBridgeStandIn } from '../platform/testing/bridge-stand-in';
import { memoryStores } from '../platform/testing/memory-store';
import type { CardPaymentProvider, TerminalResult, VoidRequest } from '../providers/types';
import { THERMAL_SETTINGS_FILE, resetThermalSettingsForTests } from '../receipts/settings';
import { toSuspendedTicketRecord, type SuspendedTicket } from '../sales/parked-sales';
import { PAIRING_FILE, resetPairingStoreForTests } from '../session/pairing-store';
import { ToastArea } from '../shell/toast-area';
import {
  ACCOUNTED_NOTE, ChargesWithoutSaleDialog, NOT_CHARGED_NOTE, NOTHING_PENDING, PARKED_TEXT, chargeAmountText, hasChargesWithoutSale, voidCardType,
} from './charges-without-sale-dialog';

useLocalDb();

beforeEach(() => {
  setStoreBackend(memoryStores({
    [PAIRING_FILE]: { apiKey: 'k', terminalId: 't-1', branchId: 'b-1', terminalCode: '01', pairedAt: '2026-12-01T12:00:00Z' },
    [THERMAL_SETTINGS_FILE]: { enabled: true, mode: 'network', target: '127.0.0.1:9100' },
  }).load);
  resetPairingStoreForTests();
  resetThermalSettingsForTests();
  installBridgeStandIn(() => 'ok');
});
afterEach(() => {
  cleanup();
  setStoreBackend();
  resetPairingStoreForTests();
  resetThermalSettingsForTests();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function charge(id: string, status: 'in_flight' | 'approved', over: Partial<Parameters<typeof resolveTerminalCharge>[0]> & { cardType?: string } = {}) {
  await beginTerminalCharge({ id, clientUuid: null, provisionalNumber: `0${id.length}42`, provider: 'sitef', methodCode: 'TDD', cardType: over.cardType ?? 'debito', amountBs: 150 });
  if (status === 'approved') {
    await resolveTerminalCharge({ id, status, outcome: 'approved', reference: `REF-${id}`, batch: '12', cardLast4: '4321', cardBrand: 'VISA', message: 'Cobro aprobado.', ...over });
  } else {
    await resolveTerminalCharge({ id, status, outcome: 'unknown', message: 'El punto de venta no respondió a tiempo (cobro).', ...over });
  }
}

async function parkedHolding(chargeId: string) {
  const ticket: SuspendedTicket = {
    id: 'parq-1', docRef: 'V-1', createdAt: Date.UTC(2026, 11, 17, 13, 0), customer: { doc: 'V-1', name: 'Ana' },
    lines: [{ productId: 'p-1', sku: 'p-1', name: 'Producto', unitPrice: 4, quantity: 1, discount: 0, vatRate: 0 }], payments: [{ id: 1, method: 'TDD', amountUSD: 4, isFx: false, terminalChargeId: chargeId }], context: {},
  } as unknown as SuspendedTicket;
  await saveSuspendedTicket(toSuspendedTicketRecord(ticket, { branchId: 'b-1', cashierName: 'Ana', terminalId: 't-1' }));
}

function pinPad() {
  const voids: VoidRequest[] = [];
  let answer: TerminalResult = { approved: true, outcome: 'approved', message: 'Cobro aprobado.', voucher: 'ANULADA' };
  const provider: CardPaymentProvider = {
    key: 'sitef', brand: { logoUrl: '/logo-sitef.png', name: 'SiTef' },
    checkTerminal: async () => ({ connected: true, message: 'ok', raw: null }),
    sale: async () => answer,
    voidSale: async (request) => {
      voids.push(request);
      return answer;
    },
  };
  return { find: () => provider, voids, refuse: (r: TerminalResult) => (answer = r) };
}

function show(find = pinPad().find) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const onClose = vi.fn();
  render(
    <QueryClientProvider client={client}>
      <ToastArea />
      <ChargesWithoutSaleDialog open onClose={onClose} findProvider={find} />
    </QueryClientProvider>,
  );
  return onClose;
}

const rowOf = (reference: string) => screen.findByRole('group', { name: `Cobro ${reference}` });
const buttonsOf = (row: HTMLElement) => within(row).queryAllByRole('button').map((b) => b.textContent);
const stored = async (id: string) => (await select<TerminalChargeRow>('SELECT * FROM terminal_charges WHERE id = ?', [id]))[0]!;

test('nothing pending says so', async () => {
  show();
  expect(await screen.findByText(NOTHING_PENDING)).toBeTruthy();
  expect(await hasChargesWithoutSale()).toBe(false);
});

test('each charge\'s chip and its ways out', async () => {
  await charge('approved', 'approved');
  await charge('lost', 'in_flight');
  await charge('parked', 'approved');
  await parkedHolding('parked');
  await charge('returned', 'approved');
  await markTerminalChargeVoided('returned', true);
  expect(await hasChargesWithoutSale()).toBe(true);
  show();

  const charged = await rowOf('REF-approved');
  expect(within(charged).getByText('Cobrado sin venta')).toBeTruthy();
  expect(within(charged).getByText('Nº REF-approved')).toBeTruthy();
  expect(within(charged).getByText('lote 12')).toBeTruthy();
  expect(within(charged).getByText(/VISA \*\*\*4321 · venta 0842$/)).toBeTruthy();
  expect(buttonsOf(charged)).toEqual(['Devolver la plata (anular)', 'Ya está registrado', 'No se cobró']);

  // No answer, so no operation number: there is nothing to ask the terminal to void.
  const lost = await rowOf('lost');
  expect(within(lost).getByText('Sin respuesta')).toBeTruthy();
  expect(buttonsOf(lost)).toEqual(['Ya está registrado', 'No se cobró']);

  const parked = await rowOf('REF-parked');
  expect(within(parked).getByText('En venta parqueada')).toBeTruthy();
  expect(within(parked).getByText(PARKED_TEXT)).toBeTruthy();
  expect(buttonsOf(parked)).toEqual([]);

  const returned = await rowOf('REF-returned');
  expect(within(returned).getByText('Devuelto sin devolución')).toBeTruthy();
  expect(buttonsOf(returned)).toEqual(['Ya lo resolví']);
  expect(screen.getByText('Se devolvió plata sin que quedara la devolución')).toBeTruthy();
  expect(screen.getByText('Hay plata cobrada sin venta que la respalde')).toBeTruthy();
});

describe('resolving', () => {
  test.each([
    { button: 'Ya está registrado', status: 'settled', message: ACCOUNTED_NOTE },
    { button: 'No se cobró', status: 'failed', message: NOT_CHARGED_NOTE },
  ])('"$button" leaves the charge $status and off the list', async ({ button, status, message }) => {
    await charge('lost', 'in_flight');
    show();
    fireEvent.click(within(await rowOf('lost')).getByRole('button', { name: button }));
    expect(await screen.findByText(NOTHING_PENDING)).toBeTruthy();
    expect(await stored('lost')).toMatchObject({ status, message, awaiting_return: 0 });
  });

  test('a void from here gives the money back and leaves awaiting_return 0', async () => {
    await charge('approved', 'approved');
    const pad = pinPad();
    show(pad.find);
    fireEvent.click(within(await rowOf('REF-approved')).getByRole('button', { name: 'Devolver la plata (anular)' }));
    expect(await screen.findByText('Cobro anulado: la plata vuelve al cliente.')).toBeTruthy();
    expect(await screen.findByText(NOTHING_PENDING)).toBeTruthy();
    expect(pad.voids).toEqual([{ amountBs: 150, cardType: 'debito', reference: 'REF-approved' }]);
    expect(await stored('approved')).toMatchObject({ status: 'voided', awaiting_return: 0 });
  });

  test('a refused void says why and leaves the charge listed', async () => {
    await charge('approved', 'approved');
    const pad = pinPad();
    pad.refuse({ approved: false, outcome: 'rejected', message: 'No se encontró esa transacción en el lote abierto.' });
    show(pad.find);
    fireEvent.click(within(await rowOf('REF-approved')).getByRole('button', { name: 'Devolver la plata (anular)' }));
    expect(await screen.findByText('No se pudo anular: No se encontró esa transacción en el lote abierto.')).toBeTruthy();
    expect(await stored('approved')).toMatchObject({ status: 'approved' });
  });

  test('"Ya lo resolví" clears the return mark of a void', async () => {
    await charge('returned', 'approved');
    await markTerminalChargeVoided('returned', true);
    expect(await stored('returned')).toMatchObject({ awaiting_return: 1 });
    show();
    fireEvent.click(within(await rowOf('REF-returned')).getByRole('button', { name: 'Ya lo resolví' }));
    expect(await screen.findByText(NOTHING_PENDING)).toBeTruthy();
    expect(await stored('returned')).toMatchObject({ status: 'voided', awaiting_return: 0 });
  });
});

test.each([
  { tx_type: 'CREDITO', card_type: 'debito', type: 'credito' },
  { tx_type: 'DEBITO MAESTRO', card_type: 'credito', type: 'debito' },
  { tx_type: null, card_type: 'credito', type: 'credito' },
  { tx_type: 'VENTA', card_type: 'CREDITO', type: 'credito' },
  { tx_type: null, card_type: 'debito', type: 'debito' },
])('the void of a $card_type charge the card made $tx_type is $type', ({ tx_type, card_type, type }) =>
  expect(voidCardType({ tx_type, card_type })).toBe(type));

test.each([
  { amount: 150, text: 'Bs. 150,00' },
  { amount: 1234.5, text: 'Bs. 1.234,50' },
  { amount: 1234.567, text: 'Bs. 1.234,567' },
])('chargeAmountText($amount) = $text', ({ amount, text }) => expect(chargeAmountText(amount)).toBe(text));
