// The bank services' client basics: the banks every bank choice offers, and which
// failures count as "no answer from the server" (real ones from the simulator, and
// the codes axios gives in the browser).
import { AxiosError } from 'axios';
import { expect, test } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { bankCode, BANKS } from './banks';
import { apiClient } from '../backend/api-client';
import { closeBankBatch, isOfflineError, validatePaymentWithBank, listIdleValidations, testPaymentConnection } from './bank-services';

const fx = useClientFixture();

test('26 banks, in the order the cashier sees them; the code is the text before the first "-"', () => {
  expect(BANKS).toHaveLength(26);
  expect(BANKS.map(bankCode)).toEqual([
    '0102', '0104', '0105', '0108', '0114', '0115', '0128', '0134', '0137', '0138', '0146', '0151', '0156',
    '0157', '0163', '0166', '0168', '0169', '0171', '0172', '0173', '0174', '0175', '0177', '0178', '0191',
  ]);
  expect([BANKS[0], BANKS[12], BANKS[25]]).toEqual(['0102 - Banco de Venezuela', '0156 - 100% Banco', '0191 - Banco Nacional de Crédito (BNC)']);
});

test.each([
  { name: 'a network failure in the browser', error: new AxiosError('Network Error', 'ERR_NETWORK'), offline: true },
  { name: 'a time-out', error: new AxiosError('timeout of 6000ms exceeded', 'ECONNABORTED'), offline: true },
  { name: 'a time-out that somehow carries an answer', error: new AxiosError('x', 'ECONNABORTED', undefined, undefined, { status: 504 } as never), offline: true },
  { name: 'a refusal with an answer', error: new AxiosError('x', 'ERR_BAD_REQUEST', undefined, undefined, { status: 422 } as never), offline: false },
  { name: 'not an error at all', error: 'texto', offline: false },
])('isOfflineError: $name → $offline', ({ error, offline }) => {
  expect(isOfflineError(error)).toBe(offline);
});

test('isOfflineError on real failures: a dropped connection and a time-out are offline, a 500 is not', async () => {
  const failure = (p: Promise<unknown>) => p.then(() => expect.unreachable('it should fail'), (e: unknown) => e);
  await fx.sim.arm({ route: 'POST /v1/payment-validations/prueba', drop: true, times: 1 });
  expect(isOfflineError(await failure(testPaymentConnection()))).toBe(true);
  await fx.sim.arm({ route: 'GET /v1/payment-validations/sin-usar', delayMs: 2_000, times: 1 });
  const timedOut = await failure(listIdleValidations(100));
  expect(timedOut).toMatchObject({ code: 'ECONNABORTED' });
  expect(isOfflineError(timedOut)).toBe(true);
  await fx.sim.arm({ route: 'POST /v1/payment-validations/prueba', status: 500, times: 1 });
  expect(isOfflineError(await failure(testPaymentConnection()))).toBe(false);
});

test('cajeroId goes only with a user id: a null one is left out of the body', async () => {
  const bodies: Record<string, unknown>[] = [];
  const spy = apiClient.interceptors.request.use((config) => {
    bodies.push(typeof config.data === 'string' ? JSON.parse(config.data) : config.data);
    return config;
  });
  const validation = { bancoDelCliente: '0102', monto: 10, referencia: '12345678', telefono: '04141234567', clientUuid: 'u', origen: 'venta', servicio: 'pago_movil' } as const;
  try {
    // Unsigned, the simulator refuses them: only what left matters here.
    await validatePaymentWithBank({ ...validation, cajeroId: null }).catch(() => null);
    await validatePaymentWithBank({ ...validation, cajeroId: 'u-7' }).catch(() => null);
    await closeBankBatch({ banco: 102, cajeroId: null }).catch(() => null);
  } finally {
    apiClient.interceptors.request.eject(spy);
  }
  expect(bodies.map((b) => b.cajeroId)).toEqual([undefined, 'u-7', undefined]);
  expect(bodies.map((b) => 'cajeroId' in b)).toEqual([false, true, false]);
});
