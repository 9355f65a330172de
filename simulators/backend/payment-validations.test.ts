// The bank services over real HTTP on loopback: validations matched against the
// simulated bank, change and refunds that leave once per client UUID, the lookup of
// an unconfirmed change, the lists of a till, a validation paying one sale only, the
// supervisor's PIN, the report and the bank close, and the demo's bank.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { API_PREFIX } from './server';
import { bankTestSeed, startTestBackend, testSeed, TEST_CASHIER, TEST_OTHER_KEY, TEST_SUPERVISOR, TEST_TERMINAL_KEY, type TestBackend } from './testing';
import type { SeedData } from './state';

const SUPERVISOR = TEST_SUPERVISOR;

const seed = (): SeedData => bankTestSeed([
  { referencia: '004512345678', banco: '0102', montoBs: 100, tipo: 'pago_movil', telefono: '04141234567' },
  { referencia: '000034567890', banco: '0108', montoBs: 3400, tipo: 'transferencia', documento: 'V12345678', receptor: '0102' },
]);

let sim: TestBackend;
let token: string;

async function signIn(key = TEST_TERMINAL_KEY): Promise<string> {
  const { body } = await sim.asTill('POST', '/v1/auth/email/login', TEST_CASHIER, key);
  return body.token as string;
}

async function start(data: SeedData) {
  sim = await startTestBackend(data);
  token = await signIn();
}

beforeEach(() => start(seed()));
afterEach(() => sim.close());

/** A request as the signed-in cashier at a till. */
async function call(method: string, path: string, body?: unknown, key = TEST_TERMINAL_KEY, bearer: string | null = token) {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': key };
  if (bearer) headers.Authorization = `Bearer ${bearer}`;
  const response = await fetch(sim.apiUrl + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  return { status: response.status, body: (text ? JSON.parse(text) : undefined) as Record<string, any> };
}

const P = '/v1/payment-validations';
const mobile = (clientUuid: string, changes: Record<string, unknown> = {}) => ({
  bancoDelCliente: '0102', monto: 100, referencia: '12345678', telefono: '04141234567', cajeroId: 'u-1', clientUuid,
  metodo: 'PAGO_MOVIL', origen: 'venta', servicio: 'pago_movil', ...changes,
});
const change = (clientUuid: string, changes: Record<string, unknown> = {}) => ({
  bancoDelCliente: '0105', monto: 12.5, telefono: '04125550000', documento: 'V8456123', cajeroId: 'u-1', clientUuid, origen: 'venta',
  autorizacion: { pin: SUPERVISOR.pin, usuarioId: SUPERVISOR.id }, ...changes,
});
const bank = async () => (await sim.control('GET', '/bank')) as { consultas: number; transferencias: number };
const script = (next: string | string[], salio?: boolean) => sim.control('POST', '/bank', { next, ...(salio === undefined ? {} : { salio }) });

describe('validating a payment with the bank', () => {
  test('the last digits, bank, amount and payer match: the validation record, and the same UUID answers it again without asking the bank', async () => {
    const first = await call('POST', `${P}/validar`, mobile('c-1'));
    expect(first).toMatchObject({
      status: 200,
      body: {
        id: expect.any(String), ok: true, estado: 'validado', codigo: '00', textoDelBanco: 'APROBADO', tipo: 'pago_movil', metodo: 'PAGO_MOVIL',
        montoBs: 100, referencia: '12345678', referenciaDelBanco: '004512345678', autorizacion: expect.stringMatching(/^\d{6}$/), factura: null,
        creadoEl: expect.any(String), voucher: expect.stringContaining('REF: 004512345678'), mensaje: 'Pago confirmado por el banco: Bs. 100,00, ref. 004512345678.',
      },
    });
    expect(await call('POST', `${P}/validar`, mobile('c-1'))).toEqual(first);
    expect((await bank()).consultas).toBe(1);
  });

  test('a payment already validated by another request is refused, in Spanish', async () => {
    await call('POST', `${P}/validar`, mobile('c-1'));
    const second = await call('POST', `${P}/validar`, mobile('c-2', { referencia: '004512345678' }), TEST_OTHER_KEY, await signIn(TEST_OTHER_KEY));
    expect(second.body).toMatchObject({ ok: false, estado: 'rechazado', veredicto: 'ya_validado', mensaje: expect.stringMatching(/^Ese pago ya se validó \(ref\. 004512345678, .*\): no se puede usar dos veces\.$/) });
  });

  test.each([
    { name: 'another bank', changes: { bancoDelCliente: '0105' }, mensaje: /no tiene un pago con esos datos/ },
    { name: 'a cent more', changes: { monto: 100.01 }, mensaje: /pero el monto o el teléfono de quien pagó no coinciden/ },
    { name: 'another phone', changes: { telefono: '04141234568' }, mensaje: /pero el monto o el teléfono/ },
    { name: 'digits from the middle', changes: { referencia: '45123456' }, mensaje: /no tiene un pago/ },
    { name: 'a transfer with that reference', changes: { servicio: 'transferencia', documento: 'V12345678', telefono: undefined }, mensaje: /no tiene un pago/ },
    { name: 'the menu naming another receiving bank', changes: { origen: 'menu', bancoReceptor: '0102' }, mensaje: /no tiene un pago/ },
  ])('no match with $name: refused with the bank code and text', async ({ changes, mensaje }) => {
    const { body } = await call('POST', `${P}/validar`, mobile('c-1', changes));
    expect(body).toMatchObject({ ok: false, estado: 'rechazado', codigo: '14', textoDelBanco: 'PAGO NO ENCONTRADO', mensaje: expect.stringMatching(mensaje) });
  });

  test('a transfer matches the payer\'s document however it is written', async () => {
    const { body } = await call('POST', `${P}/validar`, mobile('c-1', { servicio: 'transferencia', metodo: 'TRANSFERENCIA', telefono: undefined, documento: 'v-12.345.678', referencia: '000034567890', bancoDelCliente: '0108', monto: '3400,00' }));
    expect(body).toMatchObject({ ok: true, tipo: 'transferencia', montoBs: 3400, referenciaDelBanco: '000034567890' });
  });

  test('the bank silent: "sin_respuesta", and the same UUID asks again until it answers; misconfigured: "configuracion", kept', async () => {
    await script('sin_respuesta');
    const silent = await call('POST', `${P}/validar`, mobile('c-1'));
    expect(silent.body).toMatchObject({ ok: false, estado: 'sin_respuesta', veredicto: 'banco_sin_respuesta', mensaje: 'SiTef no respondió a la consulta del pago.' });
    const retried = await call('POST', `${P}/validar`, mobile('c-1'));
    expect(retried.body).toMatchObject({ ok: true, id: silent.body.id });
    expect((await bank()).consultas).toBe(1);

    await script('configuracion');
    const transfer = mobile('c-2', { referencia: '000034567890', servicio: 'transferencia', documento: 'V12345678', bancoDelCliente: '0108', monto: 3400 });
    const refused = await call('POST', `${P}/validar`, transfer);
    expect(refused.body).toMatchObject({ ok: false, veredicto: 'configuracion', codigo: '91' });
    expect(await call('POST', `${P}/validar`, transfer)).toEqual(refused);
  });

  test.each([
    { name: 'a short reference', changes: { referencia: '1234567' }, message: 'La referencia son de 8 a 12 dígitos.' },
    { name: 'no client UUID', changes: { clientUuid: '' }, message: 'Falta clientUuid en la validación.' },
    { name: 'a bad phone', changes: { telefono: '0414123' }, message: 'El teléfono de quien pagó son 11 dígitos: 04…' },
    { name: 'no amount', changes: { monto: 0 }, message: 'Falta el monto en Bs: tiene que ser mayor que cero.' },
  ])('$name: 422 and no query', async ({ changes, message }) => {
    expect(await call('POST', `${P}/validar`, mobile('c-1', changes))).toEqual({ status: 422, body: { message } });
    expect((await bank()).consultas).toBe(0);
  });
});

describe('change and refunds by mobile payment', () => {
  test('the change leaves with a bank reference, once per client UUID; a new UUID is a second transfer', async () => {
    const first = await call('POST', `${P}/vueltos`, change('v-1'));
    expect(first.body).toMatchObject({ ok: true, estado: 'enviado', tipo: 'vuelto', montoBs: 12.5, referenciaDelBanco: expect.stringMatching(/^\d{12}$/), mensaje: expect.stringMatching(/^Vuelto enviado: Bs\. 12,50 al 04125550000, ref\. \d{12}\.$/) });
    expect(await call('POST', `${P}/vueltos`, change('v-1'))).toEqual(first);
    expect((await bank()).transferencias).toBe(1);
    expect((await call('POST', `${P}/vueltos`, change('v-2', { motivo: 'reembolso' }))).body.mensaje).toMatch(/^Reembolso enviado: /);
    expect((await bank()).transferencias).toBe(2);
  });

  test('"no_se_sabe": listed as unconfirmed at its till only; the lookup finds it in the report, or not, or the bank stays silent', async () => {
    await script('no_se_sabe');
    const left = await call('POST', `${P}/vueltos`, change('v-1'));
    expect(left.body).toMatchObject({ ok: false, estado: 'no_se_sabe', mensaje: 'SiTef no confirmó si el vuelto de Bs. 12,50 salió.' });
    await script('no_se_sabe', false);
    const stayed = await call('POST', `${P}/vueltos`, change('v-2'));
    expect((await call('POST', `${P}/vueltos`, change('v-2'))).body).toEqual(stayed.body); // never sent twice
    expect((await bank()).transferencias).toBe(1);
    expect((await call('GET', `${P}/vueltos/sin-confirmar`)).body.map((v: { id: string }) => v.id)).toEqual([left.body.id, stayed.body.id]);
    expect((await call('GET', `${P}/vueltos/sin-confirmar`, undefined, TEST_OTHER_KEY, await signIn(TEST_OTHER_KEY))).body).toEqual([]);

    await script('sin_respuesta');
    expect((await call('POST', `${P}/vueltos/${left.body.id}/buscar`, {})).body).toMatchObject({ estado: 'no_se_sabe', mensaje: 'SiTef no respondió al buscar en el reporte: el vuelto sigue sin confirmar.' });
    expect((await call('POST', `${P}/vueltos/${left.body.id}/buscar`, {})).body).toMatchObject({ ok: true, estado: 'enviado', referenciaDelBanco: expect.stringMatching(/^\d{12}$/) });
    expect((await call('POST', `${P}/vueltos/${stayed.body.id}/buscar`, {})).body).toMatchObject({ ok: false, estado: 'no_salio', mensaje: 'El vuelto no está en el reporte del banco: no salió.' });
    expect((await call('GET', `${P}/vueltos/sin-confirmar`)).body).toEqual([]);
    expect((await call('POST', `${P}/vueltos/no-existe/buscar`, {})).body).toEqual({ message: 'Ese vuelto no está en el servidor.' });
  });

  test('the bank silent on a transfer: nothing left, and the same UUID tries again', async () => {
    await script('sin_respuesta');
    expect((await call('POST', `${P}/vueltos`, change('v-1'))).body).toMatchObject({ ok: false, estado: 'sin_respuesta', mensaje: 'SiTef no respondió: el vuelto no salió.' });
    expect((await bank()).transferencias).toBe(0);
    expect((await call('POST', `${P}/vueltos`, change('v-1'))).body).toMatchObject({ ok: true, estado: 'enviado' });
  });

  test.each([
    { name: 'no authorisation where the till asks a PIN', changes: { autorizacion: undefined }, message: 'Falta la autorización de un supervisor: esta caja pide el PIN para mandar dinero.' },
    { name: 'a wrong PIN', changes: { autorizacion: { pin: '1111', usuarioId: SUPERVISOR.id } }, message: 'La autorización no vale: ese supervisor no puede autorizar el envío.' },
    { name: 'a cashier without the permission', changes: { autorizacion: { pin: SUPERVISOR.pin, usuarioId: 'u-1' } }, message: 'La autorización no vale: ese supervisor no puede autorizar el envío.' },
  ])('$name: 403 and nothing leaves', async ({ changes, message }) => {
    expect(await call('POST', `${P}/vueltos`, change('v-1', changes))).toEqual({ status: 403, body: { message } });
    expect((await bank()).transferencias).toBe(0);
  });

  test('the supervisor\'s PIN is never kept: not in the record, not in the request log', async () => {
    await call('POST', `${P}/vueltos`, change('v-1'));
    const records = JSON.stringify(await sim.control('GET', '/records'));
    const log = JSON.stringify(await sim.requests());
    expect(records).toContain(SUPERVISOR.id);
    expect(records).not.toContain(SUPERVISOR.pin);
    expect(log).not.toContain(SUPERVISOR.pin);
  });
});

describe('validations and sales', () => {
  test('idle until a sale uses it; another sale with the same validation is refused (409), its own retry is not', async () => {
    const { body: v } = await call('POST', `${P}/validar`, mobile('c-1'));
    expect((await call('GET', `${P}/sin-usar`)).body.map((x: { id: string }) => x.id)).toEqual([v.id]);
    const sale = (clientUuid: string) => ({ clientUuid, payments: [{ paymentMethod: 'PAGO_MOVIL', amountUsd: 2.5, amountBs: 100, paymentValidationId: v.id }] });
    expect((await call('POST', '/v1/sales/tickets', sale('s-1'))).status).toBe(201);
    expect((await call('GET', `${P}/sin-usar`)).body).toEqual([]);
    expect(await call('POST', '/v1/sales/tickets', sale('s-2'))).toEqual({ status: 409, body: { message: 'El pago validado de Bs. 100,00 (ref. 004512345678) ya se usó en otra venta: no se cobra dos veces.' } });
    expect((await call('POST', '/v1/sales/tickets', sale('s-1'))).status).toBe(201);
    expect(await sim.control('GET', '/sales')).toMatchObject({ perClientUuid: { 's-1': 2 } });
  });
});

describe('connection test, report and bank close', () => {
  test('the connection test answers, or not', async () => {
    expect((await call('POST', `${P}/prueba`, {})).body).toEqual({ conecta: true, mensaje: 'SiTef respondió: la conexión con el servicio de pagos funciona.' });
    await script('sin_respuesta');
    expect((await call('POST', `${P}/prueba`, {})).body).toEqual({ conecta: false, mensaje: 'SiTef no respondió a la prueba de comunicación.' });
  });

  test('the report totals and details what moved; a second close of the same bank and day is "LOTE VACIO"', async () => {
    await call('POST', `${P}/validar`, mobile('c-1'));
    await call('POST', `${P}/vueltos`, change('v-1'));
    const today = new Date().toLocaleDateString('en-CA');
    const totals = await call('POST', `${P}/reporte`, { desde: today, hasta: today, detallado: false });
    expect(totals.body).toMatchObject({ ok: true, mensaje: 'Reporte de 2 operación(es).' });
    expect(totals.body.texto).toContain('REPORTE TOTAL - PAGOS SiTef\n');
    expect(totals.body.texto).toContain('Banco 0134\n  Recibidos  1  Bs. 100,00\n  Enviados   1  Bs. 12,50');
    const detail = await call('POST', `${P}/reporte`, { desde: today, hasta: '', detallado: true });
    expect(detail.body.texto).toMatch(/PAGO MOVIL {2}0134 {2}Bs\. 100,00\n {2}Ref 004512345678 {2}VALIDADO/);
    expect((await call('POST', `${P}/reporte`, { desde: '2020-01-01', hasta: '2020-01-02', detallado: false })).body.texto).toContain('SIN OPERACIONES');

    const closed = await call('POST', `${P}/cierre`, { banco: 134, cajeroId: 'u-1' });
    expect(closed.body).toMatchObject({ ok: true, mensaje: 'Lote del banco 0134 cerrado.' });
    expect(closed.body.texto).toContain('Operaciones: 2\nTotal: Bs. 112,50\nLOTE CERRADO');
    const again = await call('POST', `${P}/cierre`, { banco: 134, cajeroId: 'u-1' });
    expect(again.body).toMatchObject({ ok: true, mensaje: 'LOTE VACIO: ese banco ya se cerró hoy.', texto: expect.stringMatching(/LOTE VACIO$/) });
  });
});

describe('access and faults', () => {
  test('the cashier\'s token is needed besides the till\'s key', async () => {
    expect((await call('GET', `${P}/sin-usar`, undefined, TEST_TERMINAL_KEY, null)).status).toBe(401);
    const raw = await fetch(`${sim.url}${API_PREFIX}${P}/sin-usar`, { headers: { Authorization: `Bearer ${token}` } });
    expect(raw.status).toBe(401);
  });

  test('a fault armed on a route answers instead of the bank, and nothing is queried', async () => {
    await sim.arm({ route: `POST ${P}/validar`, status: 503, times: 1 });
    expect((await call('POST', `${P}/validar`, mobile('c-1'))).status).toBe(503);
    expect((await bank()).consultas).toBe(0);
    expect((await call('POST', `${P}/validar`, mobile('c-1'))).body.ok).toBe(true);
  });

  test('a payment added by a test is validated; bad control input is a 400; a reset gives back the seed\'s bank', async () => {
    await sim.control('POST', '/bank/pagos', { referencia: '123412341234', banco: '0172', montoBs: 55.5, telefono: '04161112233' });
    expect((await call('POST', `${P}/validar`, mobile('c-1', { referencia: '12341234', bancoDelCliente: '0172', monto: 55.5, telefono: '04161112233' }))).body.ok).toBe(true);
    await expect(sim.control('POST', '/bank', { next: 'tarde' })).rejects.toThrow(/400/);
    await expect(sim.control('POST', '/bank/pagos', { referencia: '12', banco: '0172', montoBs: 1, telefono: '04161112233' })).rejects.toThrow(/400/);

    await sim.control('POST', '/reset');
    expect(await sim.control('GET', '/bank')).toMatchObject({ consultas: 0, transferencias: 0, pagos: [expect.anything(), expect.anything()] });
  });
});

test('the demo bank holds the mobile payment the README validates', async () => {
  await sim.close();
  const demo = demoData(new Date(), { bankServices: true });
  await start({ ...demo, users: [...demo.users, ...testSeed().users], terminals: testSeed().terminals });
  const { body } = await call('POST', `${P}/validar`, mobile('c-1', { referencia: '12345678', bancoDelCliente: '0102', monto: 250, telefono: '04141234567' }));
  expect(body).toMatchObject({ ok: true, montoBs: 250, referenciaDelBanco: '004512345678' });
  expect(demo.terminals.map((t) => t.devices?.paymentServices?.servicios)).toEqual([
    ['pinpad', 'validar_pago_movil', 'validar_transferencia', 'vuelto_pago_movil'], ['pinpad', 'validar_pago_movil', 'validar_transferencia', 'vuelto_pago_movil'],
  ]);
});
