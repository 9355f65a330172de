// The menu's bank actions against the back-end simulator on loopback: the bodies they
// send, the result records and vouchers they make, the change that keeps its client
// UUID until its outcome is known, and the supervisor's PIN kept out of every log.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { bankTestSeed, TEST_CASHIER, TEST_SUPERVISOR } from '../../simulators/backend/testing';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { useClientFixture } from '../backend/testing/client-fixture';
import { ACCESS_TOKEN_KEY } from '../session/token-storage';
import {
  closeBankBatch,
  fetchPaymentReport,
  menuSendChange,
  menuValidatePayment,
  reviewUnconfirmedChanges,
  showIdleValidations,
  testPaymentConnection,
  validationVoucherText,
} from './bank-menu-actions';
import { sendChangeByMobilePayment, type PaymentValidation } from './bank-services';

const PIN = TEST_SUPERVISOR.pin;
const SUPERVISOR = { usuarioId: TEST_SUPERVISOR.id, pin: PIN };
const P = '/v1/payment-validations';

const seed = () => bankTestSeed([{ referencia: '004512345678', banco: '0102', montoBs: 100, tipo: 'pago_movil', telefono: '04141234567' }]);

const fx = useClientFixture(seed);

beforeEach(async () => {
  const { data } = await apiClient.post(API_ENDPOINTS.auth.login, TEST_CASHIER);
  localStorage.setItem(ACCESS_TOKEN_KEY, data.token);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const sentBodies = async (path: string) => (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path === path).map((r) => r.body as Record<string, unknown>);
const bank = async () => (await fx.sim.control('GET', '/bank')) as { consultas: number; transferencias: number };
const script = (next: string[]) => fx.sim.control('POST', '/bank', { next });

const PAID = { monto: '100,00', telefono: '04141234567', origen: '0102', receptor: '0134', referencia: '12345678', fecha: new Date().toLocaleDateString('en-CA'), factura: '  ' };
const change = (monto: string) => ({ monto, telefono: '04125550000', documento: 'V8456123', banco: '0105', emisor: '0134', factura: '' });

describe('validationVoucherText', () => {
  const v = (changes: Partial<PaymentValidation>): PaymentValidation => ({ id: 'v-1', ok: true, mensaje: '', ...changes });
  test.each([
    { name: 'the bank\'s voucher, then the SiTef line', input: v({ voucher: 'SITEF\nREF 1', codigo: '00', textoDelBanco: 'APROBADO' }), text: 'SITEF\nREF 1\nRespuesta de SiTef: 00 · APROBADO' },
    { name: 'the bank\'s voucher alone without code or text', input: v({ voucher: 'SITEF\nREF 1', codigo: '', textoDelBanco: null }), text: 'SITEF\nREF 1' },
    {
      name: 'no voucher: one line per known field',
      input: v({ voucher: '  ', tipo: 'vuelto', montoBs: '12.5', referencia: '1234', referenciaDelBanco: '900000000001', autorizacion: '123456', factura: 'F-1', estado: 'no_se_sabe', textoDelBanco: 'SIN CONFIRMAR' }),
      text: 'VUELTO POR PAGO MOVIL - SiTef\nMonto: Bs 12.50\nReferencia: 900000000001\nAutorización: 123456\nFactura: F-1\nEstado: no se sabe\nRespuesta de SiTef: SIN CONFIRMAR',
    },
    { name: 'a transfer with only its own reference', input: v({ tipo: 'transferencia', montoBs: 3400, referencia: '34567890', estado: 'rechazado' }), text: 'TRANSFERENCIA - SiTef\nMonto: Bs 3400.00\nReferencia: 34567890\nEstado: rechazado' },
  ])('$name', ({ input, text }) => expect(validationVoucherText(input)).toBe(text));

  test('the time of the record in the es-VE local format, under the title', () => {
    const at = '2026-12-17T14:05:00.000Z';
    expect(validationVoucherText(v({ tipo: 'pago_movil', creadoEl: at })).split('\n')).toEqual(['PAGO MOVIL - SiTef', new Date(at).toLocaleString('es-VE')]);
  });
});

describe('validating from the menu', () => {
  test('the menu body (no cajeroId without a user, no blank invoice); approved with the voucher; the same payment twice is refused', async () => {
    const result = await menuValidatePayment('pago_movil', PAID, null);
    expect(result).toMatchObject({ approved: true, outcome: 'approved', message: 'Pago confirmado por el banco: Bs. 100,00, ref. 004512345678.', raw: { referenciaDelBanco: '004512345678' } });
    expect(result.voucher).toMatch(/REF: 004512345678\nAUTORIZACION: \d{6}\nAPROBADO\nRespuesta de SiTef: 00 · APROBADO$/);
    const [body] = await sentBodies(`${P}/validar`);
    expect(body).toEqual({ bancoDelCliente: '0102', bancoReceptor: '0134', clientUuid: expect.any(String), fecha: PAID.fecha, monto: 100, origen: 'menu', referencia: '12345678', servicio: 'pago_movil', telefono: '04141234567' });

    const again = await menuValidatePayment('pago_movil', { ...PAID, factura: ' F-7 ' }, 'u-1');
    expect(again).toMatchObject({ approved: false, outcome: 'rejected', message: expect.stringMatching(/^Ese pago ya se validó/) });
    const [, second] = await sentBodies(`${P}/validar`);
    expect(second).toMatchObject({ cajeroId: 'u-1', factura: 'F-7' });
    expect(second!.clientUuid).not.toBe(body!.clientUuid);
  });
});

describe('change from the menu', () => {
  test('an answer lost after the change left: the same figures go again under the same UUID and it leaves once', async () => {
    await fx.sim.arm({ route: `POST ${P}/vueltos`, dropAfter: true, times: 1 });
    const lost = await menuSendChange(change('12,50'), 'u-1', SUPERVISOR);
    expect(lost).toMatchObject({ approved: false, outcome: 'terminal_error', raw: null, message: 'Sin conexión con el servidor: no se pudo mandar el vuelto. Sin conexión no hay validación con SiTef.' });
    const retried = await menuSendChange(change('12,50'), 'u-1', SUPERVISOR);
    expect(retried).toMatchObject({ approved: true, outcome: 'approved', message: expect.stringMatching(/^Vuelto enviado: Bs\. 12,50 al 04125550000/) });
    expect(retried.voucher).toMatch(/^SITEF - VUELTO PAGO MOVIL\n/);
    expect((await bank()).transferencias).toBe(1);

    // Outcome known: the same figures again are a new change, on purpose.
    await menuSendChange(change('12,50'), 'u-1', SUPERVISOR);
    const uuids = (await sentBodies(`${P}/vueltos`)).map((b) => b.clientUuid);
    expect(uuids[1]).toBe(uuids[0]);
    expect(uuids[2]).not.toBe(uuids[0]);
    expect((await bank()).transferencias).toBe(2);
  });

  test('other figures while one is pending take their own UUID; the menu body carries the supervisor\'s authorisation', async () => {
    await fx.sim.arm({ route: `POST ${P}/vueltos`, drop: true, times: 1 });
    await menuSendChange(change('12,50'), null, SUPERVISOR);
    await menuSendChange(change('13,00'), null, SUPERVISOR);
    const [first, second] = await sentBodies(`${P}/vueltos`);
    expect(second!.clientUuid).not.toBe(first!.clientUuid);
    expect(second).toEqual({
      autorizacion: { pin: '[oculto]', usuarioId: SUPERVISOR.usuarioId }, bancoDelCliente: '0105', bancoDelComercio: '0134', clientUuid: expect.any(String),
      documento: 'V8456123', monto: 13, origen: 'menu', telefono: '04125550000',
    });
  });

  test('without the authorisation a till that asks a PIN refuses, and the refusal is the message', async () => {
    expect(await menuSendChange(change('14,00'), 'u-1', null)).toEqual({
      approved: false, outcome: 'terminal_error', raw: null, voucher: null, message: 'Falta la autorización de un supervisor: esta caja pide el PIN para mandar dinero.',
    });
  });

  test('a failed change request, logged and reported, holds no PIN; nor does the error it rejects with', async () => {
    const printed: unknown[][] = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, level).mockImplementation((...args) => void printed.push(args));
    await fx.sim.arm({ route: `POST ${P}/vueltos`, status: 500, body: { message: 'Internal server error' } });

    const result = await menuSendChange(change('15,00'), 'u-1', SUPERVISOR);
    expect(result).toMatchObject({ approved: false, outcome: 'terminal_error' });
    await vi.waitFor(async () => expect((await fx.sim.control('GET', '/records') as Record<string, unknown[]>).errorLogs).toHaveLength(1));
    const error = await sendChangeByMobilePayment({ bancoDelCliente: '0105', monto: 1, telefono: '04125550000', documento: 'V8456123', clientUuid: 'c-1', origen: 'venta', autorizacion: SUPERVISOR })
      .then(() => expect.unreachable('it should fail'), (e: unknown) => e as { config?: { data?: unknown }; toJSON(): unknown });

    const reported = JSON.stringify((await fx.sim.control('GET', '/records') as Record<string, unknown[]>).errorLogs);
    expect(reported).toContain('POST /v1/payment-validations/vueltos → 500');
    expect(printed.length).toBeGreaterThan(0);
    for (const text of [JSON.stringify(printed), reported, JSON.stringify(error.toJSON()), String(error.config?.data ?? '')]) expect(text).not.toContain(PIN);
  });
});

test('review of unconfirmed changes: one still unknown of two, then both resolved; none at all', async () => {
  expect(await reviewUnconfirmedChanges()).toMatchObject({ approved: true, message: 'No hay vueltos sin confirmar en esta caja.' });
  await script(['no_se_sabe', 'no_se_sabe']);
  await menuSendChange(change('20,00'), 'u-1', SUPERVISOR);
  await menuSendChange(change('21,00'), 'u-1', SUPERVISOR);

  await script(['sin_respuesta']); // the first lookup finds the bank silent
  const review = await reviewUnconfirmedChanges();
  expect(review).toMatchObject({ approved: false, outcome: 'rejected', message: '1 de 2 siguen sin confirmar: los resuelve el administrador mirando la cuenta.' });
  const lines = review.voucher!.split('\n');
  expect(lines).toHaveLength(4);
  expect(lines[0]).toMatch(/ {2}Bs 20\.00$/);
  expect(lines[1]).toBe('  SiTef no respondió al buscar en el reporte: el vuelto sigue sin confirmar.');
  expect(lines[3]).toMatch(/^ {2}Vuelto enviado: Bs\. 21,00/);

  expect(await reviewUnconfirmedChanges()).toMatchObject({ approved: true, outcome: 'approved', message: 'Se resolvieron los 1 vuelto(s).' });
  expect(await reviewUnconfirmedChanges()).toMatchObject({ message: 'No hay vueltos sin confirmar en esta caja.' });
});

test('idle validations: none, then the one no sale used, with its time, kind, amount and bank reference', async () => {
  expect(await showIdleValidations()).toMatchObject({ approved: true, message: 'No hay pagos validados sin usar en esta caja.', voucher: null });
  await menuValidatePayment('pago_movil', PAID, 'u-1');
  const idle = await showIdleValidations();
  expect(idle).toMatchObject({ approved: true, outcome: 'approved', message: '1 pago(s) validado(s) que ninguna venta usó: el dinero está en el banco.' });
  expect(idle.voucher).toMatch(/^.+ {2}Pago móvil {2}Bs 100\.00\n {2}Ref 004512345678$/);
});

test('connection test, report (until the same day when "Hasta" is empty) and bank close map their answers', async () => {
  expect(await testPaymentConnection()).toEqual({
    approved: true, outcome: 'approved', voucher: null, message: 'SiTef respondió: la conexión con el servicio de pagos funciona.', raw: expect.objectContaining({ conecta: true }),
  });
  const report = await fetchPaymentReport({ desde: PAID.fecha, hasta: '' }, true);
  expect(report).toMatchObject({ approved: true, voucher: expect.stringContaining('REPORTE DETALLADO') });
  expect((await sentBodies(`${P}/reporte`))[0]).toEqual({ desde: PAID.fecha, hasta: PAID.fecha, detallado: true });
  expect((await closeBankBatch({ banco: '0134' }, 'u-1')).voucher).toMatch(/LOTE CERRADO$/);
  expect(await closeBankBatch({ banco: '0134' }, 'u-1')).toMatchObject({ approved: true, message: 'LOTE VACIO: ese banco ya se cerró hoy.', voucher: expect.stringMatching(/LOTE VACIO$/) });
  expect((await sentBodies(`${P}/cierre`))[0]).toEqual({ banco: 134, cajeroId: 'u-1' });
});

test.each([
  { action: 'validar el pago', route: 'POST /validar', run: () => menuValidatePayment('transferencia', PAID, null) },
  { action: 'mandar el vuelto', route: 'POST /vueltos', run: () => menuSendChange(change('30,00'), null, SUPERVISOR) },
  { action: 'traer los pagos sin usar', route: 'GET /sin-usar', run: showIdleValidations },
  { action: 'revisar los vueltos', route: 'GET /vueltos/sin-confirmar', run: reviewUnconfirmedChanges },
  { action: 'probar la conexión', route: 'POST /prueba', run: testPaymentConnection },
  { action: 'traer el reporte', route: 'POST /reporte', run: () => fetchPaymentReport({ desde: PAID.fecha }, false) },
  { action: 'cerrar el lote', route: 'POST /cierre', run: () => closeBankBatch({ banco: '0134' }, null) },
])('no answer from the server: "no se pudo $action", never a rejection', async ({ action, route, run }) => {
  const [method, path] = route.split(' ');
  await fx.sim.arm({ route: `${method} ${P}${path}`, drop: true });
  expect(await run()).toEqual({ approved: false, outcome: 'terminal_error', raw: null, voucher: null, message: `Sin conexión con el servidor: no se pudo ${action}. Sin conexión no hay validación con SiTef.` });
});
