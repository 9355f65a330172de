// The payment-services configuration read from the real local database, and the three
// questions screens ask of it.
import { describe, expect, test } from 'vitest';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import {
  defaultPaymentServices,
  hasPaymentService,
  parsePaymentServices,
  paymentProviderKey,
  pinpadProviderKey,
  readPaymentServicesConfig,
} from './payment-services';
import type { PaymentServicesConfig } from './types';

useLocalDb();

const DEFAULT = { datos: {}, proveedor: null, servicios: [], vuelto: { pidePin: true } };

describe('readPaymentServicesConfig', () => {
  test('without the setting it is the default', async () => {
    expect(await readPaymentServicesConfig()).toEqual(DEFAULT);
  });

  test('reads what the start-up download stored', async () => {
    const stored = {
      datos: { comercio: '123' },
      proveedor: { clave: 'sitef', nombre: 'SiTef' },
      servicios: ['pinpad', 'vuelto_pago_movil'],
      vuelto: { pidePin: false },
    };
    await setLocalSetting('pos_servicios_de_pago', JSON.stringify(stored));
    expect(await readPaymentServicesConfig()).toEqual(stored);
  });

  test('a stored text that is not JSON is the default', async () => {
    await setLocalSetting('pos_servicios_de_pago', '{"proveedor":');
    expect(await readPaymentServicesConfig()).toEqual(DEFAULT);
  });
});

describe('parsePaymentServices', () => {
  test.each([
    { name: 'null', text: null, config: DEFAULT },
    { name: 'empty', text: '', config: DEFAULT },
    { name: 'a list', text: '[]', config: DEFAULT },
    { name: 'a number', text: '7', config: DEFAULT },
    { name: 'the back end\'s empty answer', text: '{}', config: DEFAULT },
    {
      name: 'a provider without a name',
      text: '{"proveedor":{"clave":"sitef"},"servicios":["pinpad"]}',
      config: { ...DEFAULT, proveedor: { clave: 'sitef', nombre: '' }, servicios: ['pinpad'] },
    },
    {
      name: 'a malformed change rule keeps the provider',
      text: '{"proveedor":{"clave":"sitef","nombre":"SiTef"},"vuelto":"si"}',
      config: { ...DEFAULT, proveedor: { clave: 'sitef', nombre: 'SiTef' } },
    },
    { name: 'services that are no list', text: '{"servicios":"pinpad"}', config: DEFAULT },
    { name: 'a provider with no key', text: '{"proveedor":{"nombre":"SiTef"}}', config: DEFAULT },
    { name: 'a PIN flag that is no boolean', text: '{"vuelto":{"pidePin":"no"}}', config: DEFAULT },
  ])('$name', ({ text, config }) => {
    expect(parsePaymentServices(text)).toEqual(config);
  });

  test('each read is a fresh default: one caller cannot change another\'s', () => {
    defaultPaymentServices().servicios.push('pinpad');
    expect(parsePaymentServices(null).servicios).toEqual([]);
  });
});

const config = (clave: string | null, servicios: string[]): PaymentServicesConfig => ({
  ...defaultPaymentServices(),
  proveedor: clave === null ? null : { clave, nombre: clave },
  servicios,
});

describe('provider questions', () => {
  test.each([
    { config: config('sitef', ['pinpad']), key: 'sitef', service: 'pinpad', has: true },
    { config: config('sitef', ['validar_pago_movil']), key: 'sitef', service: 'pinpad', has: false },
    { config: config('sitef', ['pinpad']), key: 'SITEF', service: 'pinpad', has: false },
    { config: config(null, ['pinpad']), key: 'sitef', service: 'pinpad', has: false },
  ])('hasPaymentService($key, $service) is $has', ({ config: c, key, service, has }) => {
    expect(hasPaymentService(c, key, service)).toBe(has);
  });

  test.each([
    { config: config('sitef', ['pinpad']), payment: 'sitef', pinpad: 'sitef' },
    { config: config('sitef', ['validar_transferencia']), payment: 'sitef', pinpad: null },
    { config: config('sitef', []), payment: null, pinpad: null },
    { config: config(null, ['pinpad']), payment: null, pinpad: null },
  ])('$config.servicios: provider $payment, pin pad $pinpad', ({ config: c, payment, pinpad }) => {
    expect(paymentProviderKey(c)).toBe(payment);
    expect(pinpadProviderKey(c)).toBe(pinpad);
  });
});
