// The pin-pad provider the device set-up shows, read from a real back-end simulator's
// answer about this till's payment services: what counts as a provider that drives a
// pin pad, and what is ignored.
import { describe, expect, test } from 'vitest';
import { TEST_TERMINAL } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { readPinpadProvider } from './device-states';

const fx = useClientFixture();

describe('readPinpadProvider', () => {
  test.each([
    {
      name: 'a provider with "pinpad" among its services',
      services: { proveedor: { clave: 'sitef', nombre: 'Pinpad Sur' }, servicios: ['vuelto_pago_movil', 'pinpad'] },
      provider: { clave: 'sitef', nombre: 'Pinpad Sur', servicios: ['vuelto_pago_movil', 'pinpad'] },
    },
    {
      name: 'no name: the key names it',
      services: { proveedor: { clave: 'sitef' }, servicios: ['pinpad'] },
      provider: { clave: 'sitef', nombre: 'sitef', servicios: ['pinpad'] },
    },
    {
      name: 'a malformed "vuelto" keeps the provider',
      services: { proveedor: { clave: 'sitef', nombre: 'Pinpad Sur' }, servicios: ['pinpad'], vuelto: 'sí' },
      provider: { clave: 'sitef', nombre: 'Pinpad Sur', servicios: ['pinpad'] },
    },
    { name: 'services without "pinpad"', services: { proveedor: { clave: 'sitef', nombre: 'Pinpad Sur' }, servicios: ['vuelto_pago_movil'] }, provider: null },
    { name: 'an empty key', services: { proveedor: { clave: '', nombre: 'Pinpad Sur' }, servicios: ['pinpad'] }, provider: null },
    { name: 'a key that is not text', services: { proveedor: { clave: 7 }, servicios: ['pinpad'] }, provider: null },
    { name: 'no provider', services: { proveedor: null, servicios: ['pinpad'] }, provider: null },
    { name: 'services that are not a list', services: { proveedor: { clave: 'sitef' }, servicios: 'pinpad' }, provider: null },
  ])('$name', async ({ services, provider }) => {
    await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { paymentServices: services } });
    expect(await readPinpadProvider()).toEqual(provider);
  });

  test('a back end that cannot answer: no provider', async () => {
    await fx.sim.arm({ route: 'GET /v1/payment-providers/mi-caja', status: 503 });
    expect(await readPinpadProvider()).toBeNull();
  });
});
