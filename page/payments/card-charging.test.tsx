// @vitest-environment jsdom
// A card charged from a payment panel through its slots, end to end below the agent: the
// panel's card form, the charge dialog, the journal row over the real schema, the payment
// it adds, and its void when the cashier takes it off. The pin pad is a small provider of
// the contract's shape; the voucher goes to a bridge stand-in.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, expect, test } from 'vitest';
import type { TerminalChargeRow } from '../local-db/card-journal';
import { select } from '../local-db/db';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { CardPaymentProvider, SaleRequest, TerminalResult } from '../providers/types';
import { ToastArea } from '../shell/toast-area';
import { useCardCharging, voucherNotPrinted } from './card-charging';
import { VOID_DONE } from './charge-void-dialog';
import { MultiCurrencyPaymentPanel } from './multi-currency-payment-panel';
import type { Payment } from './payment';
import type { PaymentMethod } from './payment-method';
import { usePrinterTill } from './testing/printer-till';

useLocalDb();

const bridge = usePrinterTill();
beforeEach(async () => {
  await setLocalSetting('pos_servicios_de_pago', JSON.stringify({ proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['pinpad'] }));
  await setLocalSetting('pos_terminal_asks_account', 'true');
});
afterEach(cleanup);

const method = (over: Partial<PaymentMethod>): PaymentMethod => ({
  code: 'TDD', label: 'Tarjeta de débito', currency: 'VES', kind: 'otro', isFx: false, requiresReference: false, requiresCardLast4: false,
  sortOrder: 1, customFields: [], bankAccountId: 'acc-1', acquiringBank: null, posDriver: null, posProvider: null, affiliationNumber: null,
  terminalSerial: null, commissionDebit: 0, commissionCredit: 0, fiscalMedium: null, ...over,
});
const METHODS = [method({}), method({ code: 'PUNTO_1', label: 'Punto de prueba', kind: 'punto_venta', posDriver: 'sitef', sortOrder: 9 })];

const APPROVED: TerminalResult = {
  approved: true, outcome: 'approved', message: 'Cobro aprobado.', reference: '000777', batch: '12', cardLast4: '4321',
  txType: 'CREDITO', voucher: 'COMPRA APROBADA',
};
const NO_ANSWER: TerminalResult = {
  approved: false, outcome: 'unknown',
  message: 'El punto de venta no respondió a tiempo (cobro). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.',
};

function pinPad(answer: TerminalResult) {
  const sales: SaleRequest[] = [];
  const provider: CardPaymentProvider = {
    key: 'sitef', brand: { logoUrl: '/logo-sitef.png', name: 'SiTef' },
    checkTerminal: async () => ({ connected: true, message: 'ok', raw: null }),
    sale: async (request) => {
      sales.push(request);
      return answer;
    },
    voidSale: async () => ({ approved: true, outcome: 'approved', message: 'Cobro aprobado.', voucher: 'ANULADA' }),
  };
  return { find: (key: string | null | undefined) => (key === 'sitef' ? provider : null), sales };
}

let current: Payment[] = [];

function DebtPayment({ find }: { find: ReturnType<typeof pinPad>['find'] }) {
  const [pagos, setPagos] = useState<Payment[]>([]);
  current = pagos;
  const cards = useCardCharging({ invoiceNumber: async () => 'ND-0042', findProvider: find });
  return (
    <>
      <MultiCurrencyPaymentPanel
        documentoBs={100} modo="documento" tasa={50} percibeIgtf={false} pagos={pagos} onPagosChange={setPagos} rotulo="Deuda"
        methods={METHODS} customer={{ doc: 'V-12.345.678' }} referenciaDelCobro="ND-0042"
        onChargeCard={cards.onChargeCard} onVoidCharge={cards.onVoidCharge} pinpads={cards.pinpads}
        terminalAsksAccount={cards.terminalAsksAccount} terminalBrand={cards.terminalBrand}
      />
      {cards.dialog}
    </>
  );
}

function show(pad: ReturnType<typeof pinPad>) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(<QueryClientProvider client={client}><DebtPayment find={pad.find} /><ToastArea /></QueryClientProvider>);
}

const rows = () => select<TerminalChargeRow>('SELECT * FROM terminal_charges');

async function chargeTheCard() {
  fireEvent.click(await screen.findByRole('button', { name: /Tarjeta de débito/ }));
  fireEvent.click(await screen.findByRole('button', { name: 'Cobrar en el punto de venta' }));
  fireEvent.click(await screen.findByRole('button', { name: 'Cobrar' }));
}

test('an approved charge adds its payment under the card the terminal read; taking it off voids it', async () => {
  const pad = pinPad(APPROVED);
  show(pad);
  await chargeTheCard();
  await waitFor(() => expect(current).toHaveLength(1));

  expect(pad.sales).toEqual([expect.objectContaining({ amountBs: 100, cardType: 'debito', customerDoc: '12345678', invoiceNumber: 'ND-0042' })]);
  const [row] = await rows();
  expect(row).toMatchObject({ status: 'approved', reference: '000777', provisional_number: 'ND-0042', method_code: 'TDD', amount_bs: 100 });
  // The card turned out to be a credit card: the payment is recorded as one.
  expect(current[0]).toMatchObject({ method: 'TDC', terminalChargeId: row!.id, terminalChargeBs: 100, referenceNumber: '000777', cardType: 'credito' });
  expect(bridge().calls.filter((c) => c.cmd === 'raw_print')).toHaveLength(1);

  fireEvent.click(await screen.findByRole('button', { name: 'quitar pago' }));
  fireEvent.click(await screen.findByRole('button', { name: 'Anular el cobro' }));
  expect(await screen.findByText(VOID_DONE)).toBeTruthy();
  await waitFor(() => expect(current).toHaveLength(0));
  expect((await rows())[0]).toMatchObject({ status: 'voided', awaiting_return: 0 });
});

test('no answer from the agent: no payment, the row stays in flight, the cashier reads to check the pin pad', async () => {
  show(pinPad(NO_ANSWER));
  await chargeTheCard();
  expect(await screen.findByText(NO_ANSWER.message)).toBeTruthy();
  expect(current).toEqual([]);
  expect(await rows()).toEqual([expect.objectContaining({ status: 'in_flight', outcome: 'unknown', reference: null })]);
});

test('the voucher warning reads as one sentence whether or not the printer\'s message ends in a period', () => {
  for (const message of ['Sin papel.', 'Sin papel']) {
    expect(voucherNotPrinted(message)).toBe(
      'El cobro se aprobó pero el comprobante no salió por la ticketera: Sin papel. Reimprímalo desde el «Menú del punto de venta», al pie de la pantalla.');
  }
});
