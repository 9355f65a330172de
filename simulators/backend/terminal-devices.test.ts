// The till's counters and devices on the simulator over real HTTP: what control
// sets is what the till reads back, fiscal binding only while armed, and the
// equipment report kept as a record.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { startTestBackend, TEST_OTHER_KEY, TEST_TERMINAL, TEST_TERMINAL_KEY, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend();
});
afterEach(() => sim.close());

const call = (method: string, path: string, body?: unknown, key = TEST_TERMINAL_KEY) => sim.asTill(method, path, body, key);

test('counters and payment services: defaults, then what control set, for that till only', async () => {
  expect((await call('GET', '/v1/terminals/me/last-provisional')).body).toEqual({ lastNumber: 0 });
  expect((await call('GET', '/v1/payment-providers/mi-caja')).body).toMatchObject({ proveedor: null, servicios: [] });

  const paymentServices = { proveedor: { clave: 'sitef', nombre: 'Pinpad Sur' }, servicios: ['pinpad'], datos: {} };
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, {
    devices: { lastProvisional: 1_000_045, ultimaFactura: 12, ultimaNotaDeCredito: 3, paymentServices },
  });
  expect((await call('GET', '/v1/terminals/me/last-provisional')).body).toEqual({ lastNumber: 1_000_045 });
  expect((await call('GET', '/v1/terminals/me/ultimas-facturas-termicas')).body).toEqual({ ultimaFactura: 12, ultimaNotaDeCredito: 3, ultimaNotaDeDebito: 0 });
  expect((await call('GET', '/v1/payment-providers/mi-caja')).body).toMatchObject(paymentServices);
  expect((await call('GET', '/v1/terminals/me/last-provisional', undefined, TEST_OTHER_KEY)).body).toEqual({ lastNumber: 0 });

  await sim.control('POST', '/reset');
  expect((await call('GET', '/v1/terminals/me/last-provisional')).body).toEqual({ lastNumber: 0 });
});

test('binding the fiscal printer needs binding armed, and closes it; IGTF and equipment are kept', async () => {
  expect(await call('POST', '/v1/terminals/me/fiscal-printer', { serial: 'zpa1234567' })).toMatchObject({ status: 409 });
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { armFiscalPairing: true });
  expect(await call('POST', '/v1/terminals/me/fiscal-printer', { serial: ' zpa1234567 ' })).toEqual({ status: 200, body: { serial: 'ZPA1234567' } });
  expect(await call('POST', '/v1/terminals/me/fiscal-printer', { serial: 'ZPA7654321' })).toMatchObject({ status: 409 });

  expect(await call('POST', '/v1/terminals/me/fiscal-igtf', { enabled: 'sí' })).toMatchObject({ status: 422 });
  expect((await call('POST', '/v1/terminals/me/fiscal-igtf', { enabled: true })).status).toBe(200);
  expect((await call('GET', '/v1/terminals/me')).body).toMatchObject({ fiscalPrinterSerial: 'ZPA1234567', fiscalPairingArmedAt: null, fiscalIgtfEnabled: true });

  expect((await call('POST', '/v1/terminals/me/equipo', { port: '/dev/ttyUSB0', igtfFiscalMedium: 8 })).status).toBe(204);
  const records = (await sim.control('GET', '/records')) as { equipo: Record<string, unknown>[] };
  expect(records.equipo).toEqual([expect.objectContaining({ port: '/dev/ttyUSB0', igtfFiscalMedium: 8, terminalId: TEST_TERMINAL })]);
});
