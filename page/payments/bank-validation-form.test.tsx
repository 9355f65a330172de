// @vitest-environment jsdom
// The bank validation form against the back-end simulator's bank: a retry after the bank's
// silence asks about the same payment, a cent over is added with its validation id, the
// payments validated and unused are offered, and offline the manual form takes over.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { ToastArea } from '../shell/toast-area';
import { validatePaymentWithBank } from './bank-services';
import { BankValidationForm, type BankValidationFormProps } from './bank-validation-form';
import { useBankFixture } from './testing/bank-fixture';

const fx = useBankFixture(null);
afterEach(cleanup);

const PAYER = { banco: '0102', telefono: '04141234567', tipo: 'pago_movil' };

function show(props: Partial<BankValidationFormProps> = {}) {
  const onSubmit = vi.fn<BankValidationFormProps['onSubmit']>(() => true);
  render(
    <>
      <ToastArea />
      <BankValidationForm servicio="pago_movil" metodo="PAGO_MOVIL" proveedor="sitef" remainingBs={100} customerDoc={null}
        bsToUsd={(bs) => Math.round((bs / 40) * 10_000) / 10_000} onSubmit={onSubmit} usadas={[]} cajeroId="u-1"
        manual={<p>Formulario a mano</p>} {...props} />
    </>,
  );
  return onSubmit;
}

async function fill(reference: string, amount: string) {
  await screen.findByText('Conectado');
  fireEvent.change(screen.getByLabelText('Referencia'), { target: { value: reference } });
  fireEvent.change(screen.getByLabelText('Teléfono de quien pagó'), { target: { value: PAYER.telefono } });
  fireEvent.change(screen.getByLabelText('Monto en Bs'), { target: { value: amount } });
}

const validate = () => fireEvent.click(screen.getByRole('button', { name: 'Validar con SiTef y agregar' }));

test('after the bank\'s silence the same figures carry the same client UUID; another amount a new one', async () => {
  await fx.receive({ ...PAYER, referencia: '004500112233', montoBs: 100 });
  show();
  await fill('00112233', '100,00');
  await fx.script('sin_respuesta');
  validate();
  expect(await screen.findByText('SiTef no respondió a la consulta del pago. Puede reintentar: no se consulta dos veces el mismo pago.')).toBeTruthy();
  expect(screen.getByRole('button', { name: 'Registrar a mano, sin validar' })).toBeTruthy();

  await fx.script('sin_respuesta');
  validate();
  await waitFor(async () => expect(await fx.posted('validar')).toHaveLength(2));
  await screen.findByRole('button', { name: 'Validar con SiTef y agregar' });
  fireEvent.change(screen.getByLabelText('Monto en Bs'), { target: { value: '99,99' } });
  validate();
  await waitFor(async () => expect(await fx.posted('validar')).toHaveLength(3));
  const [first, second, third] = (await fx.posted('validar')).map((b) => b.clientUuid);
  expect(second).toBe(first);
  expect(third).not.toBe(first);
  expect((await fx.posted('validar'))[0]).toEqual({
    bancoDelCliente: '0102', monto: 100, referencia: '00112233', telefono: PAYER.telefono, cajeroId: 'u-1', clientUuid: first,
    metodo: 'PAGO_MOVIL', origen: 'venta', servicio: 'pago_movil',
  });
});

test('a validated Bs 100.01 against 100.00 owed is added, with its validation id', async () => {
  await fx.receive({ ...PAYER, referencia: '778899001122', montoBs: 100.01 });
  const onSubmit = show();
  await fill('78899001122', '100,01');
  expect(screen.queryByText(/^Para validar/)).toBeNull();
  validate();
  expect(await screen.findByText('Pago confirmado por el banco: Bs. 100,01, ref. 78899001122.')).toBeTruthy();
  const [validation] = await fx.posted('validar');
  expect(validation).toMatchObject({ monto: 100.01 });
  expect(onSubmit).toHaveBeenCalledWith('PAGO_MOVIL', 2.5003, 'Bs. 100,01 | Ref: 78899001122 | Validado con SiTef', {
    enteredBs: 100.01, paymentValidationId: expect.any(String), referenceNumber: '78899001122',
  });
});

test('Bs 100.02 against 100.00 owed: the form refuses to ask, and a validated one is not used', async () => {
  await fx.receive({ ...PAYER, referencia: '778899001133', montoBs: 100.02 });
  const answer = await validatePaymentWithBank({
    bancoDelCliente: PAYER.banco, monto: 100.02, referencia: '778899001133', telefono: PAYER.telefono, clientUuid: 'c-1', origen: 'venta',
    servicio: 'pago_movil', metodo: 'PAGO_MOVIL',
  });
  expect(answer.ok).toBe(true);
  const onSubmit = show();
  await fill('778899001133', '100,02');
  expect(screen.getByText('Para validar: Faltan Bs. 100,00: con este medio no se puede pagar de más.')).toBeTruthy();
  expect((screen.getByRole('button', { name: 'Validar con SiTef y agregar' }) as HTMLButtonElement).disabled).toBe(true);
  expect(screen.getByText(/^Bs\. 100,02 · ref\. 778899001133 · \d\d:\d\d$/)).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Usar' }));
  expect(await screen.findByText('Ese pago es de Bs. 100,02 y faltan Bs. 100,00: con este medio no se puede pagar de más.')).toBeTruthy();
  expect(onSubmit).not.toHaveBeenCalled();
});

test('an idle validation is used with "Usar"; one this sale used is not offered', async () => {
  await fx.receive({ ...PAYER, referencia: '000055556666', montoBs: 40 });
  const answer = await validatePaymentWithBank({
    bancoDelCliente: PAYER.banco, monto: 40, referencia: '55556666', telefono: PAYER.telefono, clientUuid: 'c-2', origen: 'venta',
    servicio: 'pago_movil', metodo: 'PAGO_MOVIL',
  });
  const onSubmit = show();
  fireEvent.click(await screen.findByRole('button', { name: 'Usar' }));
  expect(onSubmit).toHaveBeenCalledWith('PAGO_MOVIL', 1, 'Bs. 40,00 | Ref: 55556666 | Validado con SiTef', {
    enteredBs: 40, paymentValidationId: answer.id, referenceNumber: '55556666',
  });
  cleanup();
  show({ usadas: [answer.id] });
  await screen.findByText('Conectado');
  expect(screen.queryByText('Pagos ya validados, sin usar')).toBeNull();
});

test('a validation the bank confirms is added with its id, and the fields clear', async () => {
  await fx.receive({ ...PAYER, referencia: '000012345678', montoBs: 100 });
  const onSubmit = show();
  await fill('12345678', '100');
  expect(screen.queryByText(/^Para validar/)).toBeNull();
  validate();
  await waitFor(() => expect(onSubmit).toHaveBeenCalledWith('PAGO_MOVIL', 2.5, 'Bs. 100,00 | Ref: 12345678 | Validado con SiTef', expect.objectContaining({
    enteredBs: 100, referenceNumber: '12345678', paymentValidationId: expect.any(String),
  })));
  expect(await screen.findByText('Pago confirmado por el banco: Bs. 100,00, ref. 12345678.')).toBeTruthy();
  expect((screen.getByLabelText('Referencia') as HTMLInputElement).value).toBe('');
});

test('a problem shows while typing, and the button waits for it', async () => {
  show();
  await screen.findByText('Conectado');
  fireEvent.change(screen.getByLabelText('Referencia'), { target: { value: '12a34' } });
  expect(screen.getByText('Para validar: La referencia son al menos los últimos 8 dígitos (hasta 12).')).toBeTruthy();
  expect((screen.getByRole('button', { name: 'Validar con SiTef y agregar' }) as HTMLButtonElement).disabled).toBe(true);
});

test('offline: the warning, a new probe, and the manual form with its warning', async () => {
  await fx.sim.arm({ route: 'GET /v1/payment-validations/sin-usar', drop: true, times: 2 });
  show();
  expect(await screen.findByText('Sin conexión con el servidor: la validación con SiTef no se puede usar ahora.')).toBeTruthy();
  expect(screen.getByText('Sin conexión')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Registrar a mano, sin validar' }));
  expect(screen.getByText('Registro a mano: sin conexión, el pago queda «sin validar» hasta que alguien lo confirme contra el banco.')).toBeTruthy();
  expect(screen.getByText('Formulario a mano')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Probar de nuevo' }));
  await screen.findByText('Sin conexión');
  fireEvent.click(await screen.findByRole('button', { name: 'Probar de nuevo' }));
  fireEvent.click(await screen.findByRole('button', { name: 'Validar' }));
  expect(await screen.findByRole('button', { name: 'Validar con SiTef y agregar' })).toBeTruthy();
});
