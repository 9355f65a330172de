// @vitest-environment jsdom
// The multi-currency panel: the coverage summary, and a charged card that is never taken
// off without its void, with or without a reference.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { ToastArea } from '../shell/toast-area';
import {
  MultiCurrencyPaymentPanel, VOID_ASKS, VOID_DONE, VOID_ON_DEVICE, VOID_TITLE, type MultiCurrencyPaymentPanelProps,
} from './multi-currency-payment-panel';
import type { Payment } from './payment';
import type { PaymentMethod } from './payment-method';

afterEach(cleanup);

const terminal: PaymentMethod = {
  code: 'PUNTO_1', label: 'Punto 1', currency: 'VES', kind: 'punto_venta', isFx: false, requiresReference: false, requiresCardLast4: false,
  sortOrder: 9, customFields: [], bankAccountId: null, acquiringBank: null, posDriver: 'sitef', posProvider: null, affiliationNumber: null,
  terminalSerial: null, commissionDebit: 0, commissionCredit: 0, fiscalMedium: null,
};
const card = (extra: Partial<Payment>): Payment => ({
  id: 1, method: 'TDD', methodLabel: 'Tarjeta de débito', amountUSD: 2.74, isFx: false, details: 'Bs. 100,00', terminalChargeId: 'charge-1',
  terminalChargeBs: 100, cardType: 'debito', posTerminalCode: 'PUNTO_1', ...extra,
});

let current: Payment[] = [];

function Harness(props: Partial<MultiCurrencyPaymentPanelProps> & { initial: Payment[] }) {
  const [pagos, setPagos] = useState<Payment[]>(props.initial);
  current = pagos;
  return (
    <MultiCurrencyPaymentPanel documentoBs={100} modo="documento" tasa={36.5} percibeIgtf pagos={pagos} onPagosChange={setPagos}
      rotulo="Deuda" methods={[terminal]} {...props} />
  );
}

function renderHarness(props: Partial<MultiCurrencyPaymentPanelProps> & { initial: Payment[] }) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(<QueryClientProvider client={client}><Harness {...props} /><ToastArea /></QueryClientProvider>);
}

describe('removing a charged card', () => {
  test.each([
    { name: 'with a reference', extra: { referenceNumber: '123456' } },
    { name: 'without a reference', extra: {} },
  ])('$name and no void handler: the dialog says to void it on the device and the payment stays', ({ extra }) => {
    renderHarness({ initial: [card(extra)] });
    fireEvent.click(screen.getByRole('button', { name: 'quitar pago' }));
    const dialog = screen.getByRole('dialog', { name: VOID_TITLE });
    expect(dialog.textContent).toContain(VOID_ON_DEVICE);
    expect(screen.queryByRole('button', { name: 'Anular el cobro' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Dejarlo como está' }));
    expect(current).toHaveLength(1);
  });

  test('a void the terminal refuses keeps the payment; an approved one removes it', async () => {
    const onVoidCharge = vi.fn()
      .mockResolvedValueOnce({ approved: false, message: 'Transacción no encontrada' })
      .mockResolvedValueOnce({ approved: true });
    renderHarness({ initial: [card({})], onVoidCharge });

    fireEvent.click(screen.getByRole('button', { name: 'quitar pago' }));
    expect(screen.getByRole('dialog', { name: VOID_TITLE }).textContent).toContain(VOID_ASKS);
    fireEvent.click(screen.getByRole('button', { name: 'Anular el cobro' }));
    expect(await screen.findByText('No se pudo anular: Transacción no encontrada')).toBeTruthy();
    expect(current).toHaveLength(1);
    expect(onVoidCharge).toHaveBeenCalledWith({ amountBs: 100, cardType: 'debito', chargeId: 'charge-1', provider: 'sitef' });

    fireEvent.click(await screen.findByRole('button', { name: 'quitar pago' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Anular el cobro' }));
    expect(await screen.findByText(VOID_DONE)).toBeTruthy();
    await waitFor(() => expect(current).toHaveLength(0));
  });

  test('a payment not charged on a terminal goes at once; a locked panel removes nothing', () => {
    const cash: Payment = { id: 2, method: 'EFECTIVO_BS', methodLabel: 'Efectivo (Bs)', amountUSD: 1, isFx: false, details: '', enteredBs: 36.5 };
    renderHarness({ initial: [cash], bloqueado: true });
    fireEvent.click(screen.getByRole('button', { name: 'quitar pago' }));
    expect(current).toHaveLength(1);
    cleanup();
    renderHarness({ initial: [cash] });
    fireEvent.click(screen.getByRole('button', { name: 'quitar pago' }));
    expect(current).toHaveLength(0);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('coverage summary', () => {
  test('a document not yet paid: what is missing and the IGTF hint', () => {
    renderHarness({ initial: [] });
    const summary = screen.getByRole('group', { name: 'Resumen del cobro' });
    expect(summary.textContent).toContain('DeudaBs. 100,00 · $2,74');
    expect(summary.textContent).toContain('Falta cobrarBs. 100,00 · $2,74');
    expect(summary.textContent).toContain('Si paga en divisa, se le suma el IGTF (3 %): Bs. 3,00 sobre lo que falta.');
  });

  test.each([
    { name: 'no amount', props: { documentoBs: 0 }, text: 'Indique primero el monto que se cobra.' },
    { name: 'no rate', props: { tasa: 0 }, text: 'No hay tasa USD/Bs vigente: no se puede cobrar.' },
  ])('$name: the reason there is no coverage', ({ props, text }) => {
    renderHarness({ initial: [], ...props });
    expect(screen.getByText(text)).toBeTruthy();
  });
});

describe('payments from the entry dialog', () => {
  const methods: PaymentMethod[] = [
    { ...terminal, code: 'EFECTIVO_BS', label: 'Efectivo (Bs)', kind: 'efectivo', posDriver: null },
    { ...terminal, code: 'CREDITO_FAVOR', label: 'Crédito a favor', currency: 'USD', kind: 'otro', posDriver: null },
  ];
  const used: Payment = { id: 7, method: 'CREDITO_FAVOR', methodLabel: 'Crédito a favor', amountUSD: 1, isFx: false, details: '' };

  test('store credit past what is left is refused; bolivar cash joins as a payment of its own', async () => {
    renderHarness({ initial: [used], methods, storeCreditUsd: 3, documentoBs: 365, customer: { doc: 'V-1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Crédito a favor' }));
    const dialog = screen.getByRole('dialog', { name: 'Falta cobrar: Bs. 328,50 · $9,00' });
    expect(dialog.textContent).toContain('disponible $2,00');
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Monto $' }), { target: { value: '2.5' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Aplicar' }));
    expect(await screen.findByText('Del crédito a favor quedan $2,00: no se puede canjear más.')).toBeTruthy();
    expect(current).toHaveLength(1);

    fireEvent.keyDown(dialog, { key: 'Escape' });
    fireEvent.click(await screen.findByRole('button', { name: 'Efectivo (Bs)' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Monto en Bs' }), { target: { value: '10' } });
    fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
    await waitFor(() => expect(current.map((p) => [p.method, p.enteredBs])).toEqual([['CREDITO_FAVOR', undefined], ['EFECTIVO_BS', 10]]));
  });
});
