// @vitest-environment jsdom
// The payment entry dialog as the cashier uses it: what each form records, the amounts it
// starts with, the references it keeps, and what it refuses.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { ToastArea } from '../shell/toast-area';
import { PaymentEntryDialog, type PaymentEntryDialogProps } from './payment-entry-dialog';
import type { PaymentMethod } from './payment-method';

afterEach(cleanup);

function show(props: Partial<PaymentEntryDialogProps> & Pick<PaymentEntryDialogProps, 'method'>) {
  const onSubmit = vi.fn<PaymentEntryDialogProps['onSubmit']>(() => true);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <ToastArea />
      <PaymentEntryDialog remainingUSD={2.7397} remainingBsExact={100} exchangeRate={36.5} euroRate={null} onSubmit={onSubmit} {...props} />
    </QueryClientProvider>,
  );
  return onSubmit;
}

const terminal = (over: Partial<PaymentMethod>): PaymentMethod => ({
  code: 'PV1', label: 'Punto Banesco', currency: 'VES', kind: 'punto_venta', isFx: false, requiresReference: false, requiresCardLast4: false,
  sortOrder: 1, customFields: [], bankAccountId: 'acc-1', acquiringBank: null, posDriver: null, posProvider: null, affiliationNumber: null,
  terminalSerial: null, commissionDebit: 0, commissionCredit: 0, fiscalMedium: null, ...over,
});

test('store credit starts at 2.74 against Bs 100.00 at 36.5 and records exactly the remaining dollars', () => {
  const onSubmit = show({ method: 'CREDITO_FAVOR', storeCreditUsd: 10 });
  const field = screen.getByLabelText('Monto $') as HTMLInputElement;
  expect(field.value).toBe('2.74');
  expect(document.activeElement).toBe(field);
  fireEvent.keyDown(field, { key: 'Enter' });
  expect(onSubmit).toHaveBeenCalledWith('CREDITO_FAVOR', 2.7397, '$2,74 · saldo a favor', { enteredBs: 100 });
  expect(field.value).toBe('');
});

test('a mobile payment keeps the digits of "12-345-678" and is accepted with them', () => {
  const onSubmit = show({ method: 'PAGO_MOVIL', customer: { doc: 'V-12345678' } });
  const reference = screen.getByLabelText('Referencia (mín. 8 dígitos)') as HTMLInputElement;
  fireEvent.change(reference, { target: { value: '12-345-678' } });
  expect(reference.value).toBe('12345678');
  fireEvent.change(screen.getByLabelText('Teléfono'), { target: { value: '0414-1234567' } });
  fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
  expect(onSubmit).toHaveBeenCalledWith('PAGO_MOVIL', 2.7397, 'Bs. 100,00 | Ref: 12345678 | Bco: 0102 | Tel: 04141234567 | CI: V-12345678',
    { enteredBs: 100, referenceNumber: '12345678' });
});

test('a transfer reference of 7 digits is refused with its text and nothing joins', async () => {
  const onSubmit = show({ method: 'TRANSFERENCIA' });
  fireEvent.change(screen.getByLabelText('Referencia'), { target: { value: '1234567' } });
  fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
  expect(await screen.findByText('La referencia de la transferencia son al menos los últimos 8 dígitos (hasta 12), sin letras.')).toBeTruthy();
  expect(onSubmit).not.toHaveBeenCalled();
  expect((screen.getByLabelText('Referencia') as HTMLInputElement).value).toBe('1234567');
});

test('a transfer of Bs 100.01 against 100.00 is refused: only cash may pass what is owed', async () => {
  const onSubmit = show({ method: 'TRANSFERENCIA' });
  fireEvent.change(screen.getByLabelText('Referencia'), { target: { value: '123456789' } });
  fireEvent.change(screen.getByLabelText('Monto Bs'), { target: { value: '100.01' } });
  fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
  expect(await screen.findAllByText('Falta cobrar Bs. 100,00: con este medio no se cobra más que eso.')).not.toHaveLength(0);
  expect(onSubmit).not.toHaveBeenCalled();
});

test('bolivar cash may pass what is owed: it gives change', () => {
  const onSubmit = show({ method: 'EFECTIVO_BS' });
  const field = screen.getByLabelText('Monto en Bs');
  fireEvent.change(field, { target: { value: '200' } });
  fireEvent.keyDown(field, { key: 'Enter' });
  expect(onSubmit).toHaveBeenCalledWith('EFECTIVO_BS', 5.4795, 'Bs. 200,00', { enteredBs: 200 });
});

test('dollar bills with their serials go with the payment', () => {
  const onSubmit = show({ method: 'EFECTIVO_USD' });
  expect(screen.getByText('Toque los billetes que le entregó el cliente')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: '$5' }));
  fireEvent.click(screen.getByRole('button', { name: '$5' }));
  fireEvent.click(screen.getByRole('button', { name: '$1' }));
  const serials = screen.getAllByRole('textbox', { name: /^Serial/ });
  expect(serials).toHaveLength(3);
  fireEvent.change(serials[0]!, { target: { value: 'AB12345678C' } });
  fireEvent.change(serials[1]!, { target: { value: ' AB12345679C ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Cobrar' }));
  expect(onSubmit).toHaveBeenCalledWith('EFECTIVO_USD', 11, '$11,00 en efectivo', {
    bills: [{ denomination: 5, serial: 'AB12345678C' }, { denomination: 5, serial: 'AB12345679C' }, { denomination: 1 }],
  });
});

test('euro cash without a euro rate cannot be charged', () => {
  show({ method: 'EFECTIVO_EUR' });
  expect(screen.getByText('Sin tasa EUR disponible — sincronice para poder cobrar en euros.')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: '€20' }));
  expect((screen.getByRole('button', { name: 'Cobrar' }) as HTMLButtonElement).disabled).toBe(true);
});

test('in a return, a bill the drawer lacks shows "0 en caja" and is disabled; one past the refund "excede"', () => {
  const onSubmit = show({ method: 'EFECTIVO_USD', returnMode: true, remainingUSD: 47.5, remainingBsExact: null, usdStock: { 20: 2, 5: 1, 50: 1 } });
  const state = (d: number) => {
    const button = screen.getByRole('button', { name: `$${d}` }) as HTMLButtonElement;
    return [button.disabled, button.nextElementSibling?.textContent];
  };
  expect(state(10)).toEqual([true, '0 en caja']);
  expect(state(50)).toEqual([true, 'excede']);
  expect(state(20)).toEqual([false, '2 en caja']);
  fireEvent.click(screen.getByRole('button', { name: 'Sugerido: 2×$20 + 1×$5 = $45' }));
  expect(state(20)).toEqual([true, '0 en caja']);
  fireEvent.click(screen.getByRole('button', { name: 'Devolver' }));
  expect(onSubmit).toHaveBeenCalledWith('EFECTIVO_USD', 45, '$45,00 en efectivo', { bills: [{ denomination: 20 }, { denomination: 20 }, { denomination: 5 }] });
});

test('an integrated debit charge that the terminal reports as credit joins as "TDC" and says so', async () => {
  const onChargeCard = vi.fn(async () => ({ approved: true, cardType: 'credito' as const, chargeId: 'ch-1', reference: '000123' }));
  const onSubmit = show({
    method: 'TDD', posTerminals: [terminal({ posDriver: 'sitef' })], pinpads: [{ provider: 'sitef', name: 'SiTef' }], onChargeCard,
  });
  expect((screen.getByLabelText('Monto a pasar por el punto de venta') as HTMLInputElement).value).toBe('100.00');
  fireEvent.click(screen.getByRole('button', { name: 'Cobrar en el punto de venta' }));
  await waitFor(() => expect(onSubmit).toHaveBeenCalledWith('TDC', 2.7397, 'Bs. 100,00 | Ref: 000123 | Punto Banesco', {
    cardType: 'credito', posTerminalCode: 'PV1', referenceNumber: '000123', terminalChargeBs: 100, terminalChargeId: 'ch-1',
  }));
  expect(onChargeCard).toHaveBeenCalledWith(expect.objectContaining({ amountBs: 100, cardType: 'debito', terminalLabel: 'Punto Banesco' }));
  expect(await screen.findByText('El cliente pagó con tarjeta de crédito. Se registra como TDC para que la factura declare el medio correcto.')).toBeTruthy();
});

test('a manual card voucher is checked, and its batch is offered again for that terminal', async () => {
  const onSubmit = show({ method: 'TDC', posTerminals: [terminal({})], cashSessionId: 'turno-1' });
  fireEvent.change(screen.getByLabelText('Lote'), { target: { value: '12' } });
  fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
  expect(await screen.findAllByText('Falta la «Referencia» del voucher del punto.')).not.toHaveLength(0);
  fireEvent.change(screen.getByLabelText('Referencia'), { target: { value: '4455' } });
  fireEvent.change(screen.getByLabelText('Últimos 4 de la tarjeta'), { target: { value: '9876' } });
  fireEvent.keyDown(screen.getByLabelText('Monto Bs'), { key: 'Enter' });
  expect(onSubmit).toHaveBeenCalledWith('TDC', 2.7397, 'Bs. 100,00 | Lote: 12 | Ref: 4455 | ***9876 | Punto Banesco', {
    cardType: 'credito', enteredBs: 100, posTerminalCode: 'PV1', referenceNumber: '4455', batchNumber: '12', cardLast4: '9876',
  });
  cleanup();
  show({ method: 'TDD', posTerminals: [terminal({})], cashSessionId: 'turno-1' });
  expect((screen.getByLabelText('Lote') as HTMLInputElement).value).toBe('12');
  expect(screen.getByText('El del último cobro con este punto')).toBeTruthy();
});

test('a method with its own fields asks for each required one, in order', async () => {
  const zelle = terminal({ code: 'ZELLE', label: 'Zelle', currency: 'USD', kind: 'otro', requiresReference: true, bankAccountId: null,
    customFields: [{ label: 'Correo del titular', type: 'email', required: true }, 'no es un campo'] });
  const onSubmit = show({ method: 'ZELLE', methodConfig: zelle });
  fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
  expect(await screen.findByText('Falta la referencia del pago con Zelle.')).toBeTruthy();
  fireEvent.change(screen.getByLabelText('Referencia'), { target: { value: 'ZX-1' } });
  fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
  expect(await screen.findByText('Falta "Correo del titular" para este método de pago.')).toBeTruthy();
  fireEvent.change(screen.getByLabelText('Correo del titular'), { target: { value: 'ana@correo.com' } });
  fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
  expect(onSubmit).toHaveBeenCalledWith('ZELLE', 2.74, '$2,74 | Ref: ZX-1 | Correo del titular: ana@correo.com', { referenceNumber: 'ZX-1' });
});

test('a bank validation form takes the place of manual entry and submits through the same check', async () => {
  const onSubmit = show({
    method: 'TRANSFERENCIA', validacionesEnLaVenta: ['v-0'],
    renderBankValidation: (slot) => (
      <div>
        <span>{`Validar ${slot.method} por ${slot.remainingBs} · usadas ${slot.validacionesEnLaVenta.join(',')}`}</span>
        <button type="button" onClick={() => slot.submit(slot.bsEntryToUsd(100.01), 'validada', { enteredBs: 100.01, paymentValidationId: 'v-1' })}>Validar de más</button>
        <button type="button" onClick={() => slot.submit(slot.bsEntryToUsd(100), 'validada', { enteredBs: 100, paymentValidationId: 'v-1' })}>Validar</button>
      </div>
    ),
  });
  expect(screen.getByText('Validar TRANSFERENCIA por 100 · usadas v-0')).toBeTruthy();
  expect(screen.queryByLabelText('Monto Bs')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Validar de más' }));
  expect(await screen.findByText('Falta cobrar Bs. 100,00: con este medio no se cobra más que eso.')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Validar' }));
  expect(onSubmit).toHaveBeenCalledExactlyOnceWith('TRANSFERENCIA', 2.7397, 'validada', { enteredBs: 100, paymentValidationId: 'v-1' });
  cleanup();
  show({ method: 'TRANSFERENCIA', renderBankValidation: () => null });
  expect(screen.getByLabelText('Monto Bs')).toBeTruthy();
});
