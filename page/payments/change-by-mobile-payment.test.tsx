// @vitest-environment jsdom
// The change by mobile payment at checkout: its rules, what the panel says in each state,
// and the sender against the back-end simulator's bank: an unsure transfer counts as gone
// and the same sale never sends a second one.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, test } from 'vitest';
import { sendChangeOnce, type ChangeMemory } from '../sales/checkout-change';
import { sendChangeByMobilePayment, type PaymentValidation } from './bank-services';
import {
  canSwitchVueltoToManual, initialVueltoForm, useVueltoConnection, vueltoFormProblem, vueltoYaEnviado, type VueltoState,
} from './change-by-mobile-payment';
import { ChangeByMobilePaymentPanel } from './change-by-mobile-payment-panel';
import { useChangeByMobile, type ChangeByMobile } from './change-by-mobile-payment-sender';
import { bankTestSeed, TEST_SUPERVISOR } from '../../simulators/backend/testing';
import { ALL_BANK_SERVICES, useBankFixture } from './testing/bank-fixture';

afterEach(cleanup);

const sent = (estado: string, fields: Partial<PaymentValidation> = {}): PaymentValidation =>
  ({ id: 'v-9', ok: estado === 'enviado', mensaje: 'SiTef no confirmó si el vuelto salió.', estado, montoBs: 45.5, ...fields });

const ready: VueltoState = {
  form: { banco: '0134 - Banesco', documento: 'V12345678', modo: 'proveedor', telefono: '04141234567' },
  connection: 'lista', sent: null, pending: false, notice: null, amountBs: 45.5,
};

describe('the change rules', () => {
  test('the form starts on the first bank, the cleaned customer document and the provider', () =>
    expect(initialVueltoForm('v-12.345.678')).toEqual({ banco: '0102 - Banco de Venezuela', documento: 'V12345678', modo: 'proveedor', telefono: '' }));

  test.each([
    { estado: 'enviado', gone: true },
    { estado: 'no_se_sabe', gone: true },
    { estado: 'sin_respuesta', gone: false },
    { estado: 'rechazado', gone: false },
  ])('a change "$estado" counts as gone: $gone', ({ estado, gone }) => expect(vueltoYaEnviado(sent(estado))).toBe(gone));

  test.each([
    { name: 'ready', s: {}, want: null },
    { name: 'probing', s: { connection: 'probando' }, want: 'Probando la conexión con el servidor…' },
    { name: 'offline', s: { connection: 'sin_conexion' }, want: 'Sin conexión con el servidor: el vuelto por SiTef no se puede mandar.' },
    { name: 'nothing owed', s: { amountBs: 0 }, want: 'No hay vuelto que mandar.' },
    { name: 'no phone', s: { form: { ...ready.form, telefono: '0414' } }, want: 'Falta el teléfono del cliente: 11 dígitos, 04…' },
    { name: 'no document', s: { form: { ...ready.form, documento: '' } }, want: 'Falta la cédula del cliente: letra y números.' },
    { name: 'no bank', s: { form: { ...ready.form, banco: '' } }, want: 'Falta el banco del cliente.' },
    { name: 'manual mode', s: { connection: 'sin_conexion', form: { ...ready.form, modo: 'manual' } }, want: null },
    { name: 'already sent', s: { connection: 'sin_conexion', sent: sent('no_se_sabe') }, want: null },
  ] as { name: string; s: Partial<VueltoState>; want: string | null }[])('problem when $name', ({ s, want }) =>
    expect(vueltoFormProblem({ ...ready, ...s })).toBe(want));

  test.each([
    { name: 'connected, no notice', s: {}, can: false },
    { name: 'offline', s: { connection: 'sin_conexion' }, can: true },
    { name: 'after a notice', s: { notice: 'El vuelto no salió: saldo.' }, can: true },
    { name: 'offline with a pending attempt', s: { connection: 'sin_conexion', pending: true }, can: false },
    { name: 'offline once sent', s: { connection: 'sin_conexion', sent: sent('enviado') }, can: false },
  ] as { name: string; s: Partial<VueltoState>; can: boolean }[])('switch to manual when $name: $can', ({ s, can }) =>
    expect(canSwitchVueltoToManual({ ...ready, ...s })).toBe(can));
});

describe('the panel', () => {
  const show = (s: Partial<VueltoState>, extra: { pidePin?: boolean; pendingCount?: number } = {}) => render(
    <ChangeByMobilePaymentPanel state={{ ...ready, ...s }} onChange={() => {}} proveedor="sitef" pidePin={extra.pidePin ?? false}
      pendingCount={extra.pendingCount ?? 0} onReprobe={() => {}} />,
  );

  test.each([
    { name: 'sent with a bank reference', s: { sent: sent('enviado', { referenciaDelBanco: '900000100001' }) },
      text: 'Vuelto enviado por SiTef: Bs. 45,50, ref. 900000100001. Cobre la venta: el vuelto ya salió.' },
    { name: 'sent without one', s: { sent: sent('enviado') }, text: 'Vuelto enviado por SiTef: Bs. 45,50. Cobre la venta: el vuelto ya salió.' },
    { name: 'unsure', s: { sent: sent('no_se_sabe') }, text: 'SiTef no confirmó si el vuelto salió. Cobre la venta: el vuelto no se manda otra vez.' },
    { name: 'offline', s: { connection: 'sin_conexion' }, text: 'Sin conexión con el servidor: el vuelto por SiTef no se puede mandar ahora.' },
    { name: 'manual', s: { form: { ...ready.form, modo: 'manual' } }, text: 'Mándelo desde el banco y anote la referencia: queda registrado a mano, sin SiTef.' },
  ] as { name: string; s: Partial<VueltoState>; text: string }[])('$name', ({ s, text }) => {
    show(s);
    expect(screen.getByText(text)).toBeTruthy();
  });

  test('ready: the customer fields, the exact amount, the PIN and the unconfirmed count', () => {
    show({}, { pidePin: true, pendingCount: 2 });
    for (const label of ['Teléfono del cliente', 'Cédula del cliente', 'Banco del cliente']) expect(screen.getByLabelText(label)).toBeTruthy();
    expect(screen.getByText('Sale al cobrar, exactamente Bs. 45,50: el vuelto que se le debe. Pide el PIN de un supervisor.')).toBeTruthy();
    expect(screen.getByText('Esta caja tiene 2 vuelto(s) que no se sabe si salieron. Revíselos en el «Menú del punto de venta» → «Revisar vueltos sin confirmar».')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Por SiTef' })).toBeNull();
  });

  test('offline offers both routes', () => {
    show({ connection: 'sin_conexion' });
    expect(screen.getByRole('button', { name: 'A mano, con la referencia' })).toBeTruthy();
  });
});

describe('against the bank', () => {
  const fx = useBankFixture();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>{children}</QueryClientProvider>
  );

  test('useVueltoConnection counts the till\'s unconfirmed changes; with the server down it is offline', async () => {
    await fx.script('no_se_sabe');
    await sendChangeByMobilePayment({ bancoDelCliente: '0102', monto: 10, telefono: '04141234567', documento: 'V12345678', clientUuid: 'c-1', origen: 'venta' });
    const { result, rerender } = renderHook(({ on }) => useVueltoConnection(on), { wrapper, initialProps: { on: false } });
    expect(result.current.connection).toBe('probando');
    rerender({ on: true });
    await waitFor(() => expect(result.current.connection).toBe('lista'));
    expect(result.current.pendingCount).toBe(1);
    await fx.sim.arm({ route: 'GET /v1/payment-validations/vueltos/sin-confirmar', drop: true });
    result.current.reprobe();
    await waitFor(() => expect(result.current.connection).toBe('sin_conexion'));
  });

  test('a change the server refuses keeps no supervisor PIN on its error', async () => {
    await fx.sim.arm({ route: 'POST /v1/payment-validations/vueltos', status: 500, body: { message: 'Falla interna' }, times: 1 });
    const error = await sendChangeByMobilePayment({
      bancoDelCliente: '0102', monto: 10, telefono: '04141234567', documento: 'V12345678', clientUuid: 'c-pin', origen: 'venta',
      autorizacion: { pin: '97531', usuarioId: 's-1' },
    }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(JSON.stringify((error as { config?: unknown }).config ?? {})).not.toContain('97531');
  });

  test('an unsure change counts as sent: the panel says so, the sale goes on, and the same sale sends no second one', async () => {
    let change: ChangeByMobile | null = null;
    function Counter() {
      change = useChangeByMobile({ active: true, amountBs: 45.5, customerDoc: 'v-12.345.678', cajeroId: 'u-1' });
      return <>{change.vueltoProveedor?.formulario}</>;
    }
    render(<Counter />, { wrapper });
    fireEvent.change(await screen.findByLabelText('Teléfono del cliente'), { target: { value: '0414-123.45.67' } });
    await screen.findByText('Conectado');
    await waitFor(() => expect(change!.vueltoProveedor?.problema).toBeNull());
    await fx.script('no_se_sabe');
    const memory: ChangeMemory = { sent: null, pending: null };
    const first = await sendChangeOnce(change!.sender!, memory, 45.5, 'P-0001', 'V12345678');
    expect(first).toMatchObject({ go: true, sent: { state: 'no_se_sabe', amountBs: 45.5 } });
    expect(await screen.findByText('SiTef no confirmó si el vuelto de Bs. 45,50 salió. Cobre la venta: el vuelto no se manda otra vez.')).toBeTruthy();
    expect(change!.sent).toBe(true);

    expect(await sendChangeOnce(change!.sender!, memory, 45.5, 'P-0001', 'V12345678')).toMatchObject({ go: true });
    const posted = await fx.posted('vueltos');
    expect(posted).toEqual([expect.objectContaining({
      origen: 'venta', referenciaDeVenta: 'P-0001', monto: 45.5, cajeroId: 'u-1', documento: 'V12345678', telefono: '04141234567', bancoDelCliente: '0102',
    })]);
    expect((await fx.counters()).transferencias).toBe(1);
  });
});

describe('when the till asks a supervisor\'s PIN', () => {
  const fx = useBankFixture({ ...ALL_BANK_SERVICES, vuelto: { pidePin: true } }, () => bankTestSeed([]));

  test('the change asks "pos.vuelto" first, and leaves with the supervisor\'s authorisation', async () => {
    let change: ChangeByMobile | null = null;
    function Counter() {
      change = useChangeByMobile({ active: true, amountBs: 20, customerDoc: 'V12345678', cajeroId: 'u-1' });
      return <>{change.vueltoProveedor?.formulario}{change.dialog}</>;
    }
    render(<Counter />, { wrapper: ({ children }: { children: ReactNode }) => <QueryClientProvider client={new QueryClient()}>{children}</QueryClientProvider> });
    fireEvent.change(await screen.findByLabelText('Teléfono del cliente'), { target: { value: '04141234567' } });
    expect(await screen.findByText('Sale al cobrar, exactamente Bs. 20,00: el vuelto que se le debe. Pide el PIN de un supervisor.')).toBeTruthy();
    await screen.findByText('Conectado');
    const memory: ChangeMemory = { sent: null, pending: null };
    const step = sendChangeOnce(change!.sender!, memory, 20, 'P-0002', 'V12345678');
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('mandar un vuelto por Pago Móvil de Bs. 20,00');
    fireEvent.change(screen.getByLabelText('PIN'), { target: { value: TEST_SUPERVISOR.pin } });
    fireEvent.click(screen.getByRole('button', { name: 'Autorizar' }));
    expect(await step).toMatchObject({ go: true, sent: { state: 'enviado' } });
    const [body] = await fx.posted('vueltos');
    expect(body?.autorizacion).toEqual({ pin: '[oculto]', usuarioId: TEST_SUPERVISOR.id });
    expect((await fx.counters()).transferencias).toBe(1);
  });
});
