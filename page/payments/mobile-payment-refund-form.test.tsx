// @vitest-environment jsdom
// The refund by mobile payment in a return, against the back-end simulator's bank: the
// amount capped at the refund still owed, a send without answer resent with the same
// client UUID, a refund the return refuses after it left, and the manual route.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { ToastArea } from '../shell/toast-area';
import { MobilePaymentRefundForm, type MobilePaymentRefundFormProps } from './mobile-payment-refund-form';
import { refundProblem, type RefundFields } from './mobile-payment-refund-rules';
import { useBankFixture } from './testing/bank-fixture';

afterEach(cleanup);

const fields: RefundFields = { reference: '', phone: '04141234567', doc: 'V12345678', bank: '0102 - Banco de Venezuela', amount: '50,00' };

describe('refundProblem', () => {
  test.each([
    { name: 'the whole refund', f: {}, modo: 'proveedor' as const, want: null },
    { name: 'a cent more', f: { amount: '50,01' }, modo: 'proveedor' as const, want: 'Falta reembolsar Bs. 50,00: no se reembolsa más que eso.' },
    { name: 'no amount', f: { amount: '' }, modo: 'proveedor' as const, want: 'Falta el «Monto en Bs».' },
    { name: 'bad phone', f: { phone: '0212' }, modo: 'proveedor' as const, want: 'El «Teléfono del cliente» son 11 dígitos: 04…' },
    { name: 'bad document', f: { doc: 'V1' }, modo: 'proveedor' as const, want: 'La «Cédula del cliente»: letra y números.' },
    { name: 'manual without reference', f: {}, modo: 'manual' as const, want: 'La «Referencia» de lo que transfirió la farmacia son de 8 a 12 dígitos.' },
    { name: 'manual with reference', f: { reference: '12345678' }, modo: 'manual' as const, want: null },
  ])('$name', ({ f, modo, want }) => expect(refundProblem({ ...fields, ...f }, 50, modo)).toBe(want));
});

describe('against the bank', () => {
  const fx = useBankFixture();

  function show(props: Partial<MobilePaymentRefundFormProps> = {}) {
    const onSubmit = vi.fn<MobilePaymentRefundFormProps['onSubmit']>(() => true);
    render(
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <ToastArea />
        <MobilePaymentRefundForm remainingBs={50} bsToUsd={(bs) => bs / 40} customerDoc="v-12.345.678" cajeroId="u-1" onSubmit={onSubmit} {...props} />
      </QueryClientProvider>,
    );
    return onSubmit;
  }

  const typePhone = async () => {
    await screen.findByText('Conectado');
    fireEvent.change(screen.getByLabelText('Teléfono del cliente'), { target: { value: '04141234567' } });
  };
  const send = () => fireEvent.click(screen.getByRole('button', { name: 'Enviar Bs. 50,00 por SiTef' }));

  test('50.00 of 50.00 leaves and joins the return; 50.01 is refused before sending', async () => {
    const onSubmit = show();
    expect(screen.getByText('Reembolso por Pago Móvil')).toBeTruthy();
    expect((screen.getByLabelText('Cédula del cliente') as HTMLInputElement).value).toBe('V12345678');
    await typePhone();
    fireEvent.change(screen.getByLabelText('Monto en Bs'), { target: { value: '50,01' } });
    expect(screen.getByText('Falta reembolsar Bs. 50,00: no se reembolsa más que eso.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Enviar Bs. 50,01 por SiTef' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Monto en Bs'), { target: { value: '50,00' } });
    send();
    expect(await screen.findByText('Reembolso enviado por SiTef: Bs. 50,00.')).toBeTruthy();
    const [body] = await fx.posted('vueltos');
    expect(body).toMatchObject({ motivo: 'reembolso', origen: 'venta', monto: 50, telefono: '04141234567', documento: 'V12345678', bancoDelCliente: '0102', cajeroId: 'u-1' });
    expect(onSubmit).toHaveBeenCalledWith('PAGO_MOVIL', 1.25, expect.stringMatching(/^Bs\. 50,00 \| Reembolso por SiTef \| Ref: \d+ \| Bco: 0102 \| Tel: 04141234567 \| CI: V12345678$/), {
      enteredBs: 50, paymentValidationId: expect.any(String), referenceNumber: expect.stringMatching(/^\d+$/),
    });
  });

  test('a send without answer keeps its attempt: sending again carries the same client UUID, and nothing leaves twice', async () => {
    await fx.sim.arm({ route: 'POST /v1/payment-validations/vueltos', dropAfter: true, times: 1 });
    const onSubmit = show();
    await typePhone();
    send();
    expect(await screen.findByText('El servidor no respondió: el reembolso pudo haber salido. Envíe de nuevo para saberlo; no se manda dos veces.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'A mano, con la referencia' })).toBeNull();
    send();
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    const [first, second] = (await fx.posted('vueltos')).map((b) => b.clientUuid);
    expect(second).toBe(first);
    expect((await fx.counters()).transferencias).toBe(1);
  });

  test('a refund the return refuses after it left: the toast that stays', async () => {
    show({ onSubmit: () => false });
    await typePhone();
    send();
    const text = await screen.findByText(/^El reembolso de Bs\. 50,00 salió por SiTef \(ref\. \d+\), pero no quedó en la devolución\. No lo mande otra vez: avísele al administrador con esa referencia\.$/);
    expect(text).toBeTruthy();
  });

  test('refused by the bank: the notice, the attempt forgotten', async () => {
    await fx.script('rechazado');
    const onSubmit = show();
    await typePhone();
    send();
    expect(await screen.findByText(/^El reembolso no salió: /)).toBeTruthy();
    send();
    await waitFor(() => expect(onSubmit).toHaveBeenCalled());
    const [first, second] = (await fx.posted('vueltos')).map((b) => b.clientUuid);
    expect(second).not.toBe(first);
  });

  test('by hand: the reference of the pharmacy\'s transfer, nothing sent', async () => {
    const onSubmit = show();
    await typePhone();
    fireEvent.click(screen.getByRole('button', { name: 'A mano, con la referencia' }));
    fireEvent.click(screen.getByRole('button', { name: 'Registrar el reembolso' }));
    expect(screen.getByText('La «Referencia» de lo que transfirió la farmacia son de 8 a 12 dígitos.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Referencia'), { target: { value: '000123456789' } });
    fireEvent.click(screen.getByRole('button', { name: 'Registrar el reembolso' }));
    expect(onSubmit).toHaveBeenCalledWith('PAGO_MOVIL', 1.25, 'Bs. 50,00 | Ref: 000123456789 | Reembolso al Bco: 0102 | Tel: 04141234567 | CI: V12345678', {
      enteredBs: 50, referenceNumber: '000123456789',
    });
    expect(await fx.posted('vueltos')).toEqual([]);
  });
});

describe('without the provider\'s change service', () => {
  const fx = useBankFixture({ proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['pinpad'] });

  test('the form is manual only, and probes nothing', async () => {
    render(
      <QueryClientProvider client={new QueryClient()}>
        <MobilePaymentRefundForm remainingBs={50} bsToUsd={(bs) => bs / 40} customerDoc={null} onSubmit={() => true} />
      </QueryClientProvider>,
    );
    expect(await screen.findByRole('button', { name: 'Registrar el reembolso' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Por SiTef' })).toBeNull();
    expect((await fx.sim.requests()).filter((r) => r.path.includes('/payment-validations/'))).toEqual([]);
  });
});
