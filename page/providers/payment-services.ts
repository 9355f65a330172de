// Which card-payment provider and services this till uses: the local setting
// "pos_servicios_de_pago" the start-up download writes, read with its defaults, and the
// page's cached query of it. Reading never fails: a bad setting is the default.
import { useQuery } from '@tanstack/react-query';
import { z } from 'zod';
import { getLocalSetting } from '../local-db/settings';
import type { PaymentService, PaymentServicesConfig } from './types';

export const PAYMENT_SERVICES_SETTING = 'pos_servicios_de_pago';

export const paymentServicesQueryKey = ['servicios-de-pago'] as const;

/** No provider, no services, a supervisor PIN before change by mobile payment. */
export const defaultPaymentServices = (): PaymentServicesConfig => ({ datos: {}, proveedor: null, servicios: [], vuelto: { pidePin: true } });

// Each part falls back on its own: a malformed `vuelto` must not lose the provider.
const PaymentServicesSchema = z.object({
  datos: z.record(z.string(), z.unknown()).catch({}),
  proveedor: z.object({ clave: z.string(), nombre: z.string().catch('') }).nullable().catch(null),
  servicios: z.array(z.string()).catch([]),
  vuelto: z.object({ pidePin: z.boolean().catch(true) }).catch({ pidePin: true }),
});

/** The stored text as a configuration; absent, not JSON or not an object gives the default. */
export function parsePaymentServices(text: string | null): PaymentServicesConfig {
  if (!text) return defaultPaymentServices();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return defaultPaymentServices();
  }
  const parsed = PaymentServicesSchema.safeParse(value);
  return parsed.success ? parsed.data : defaultPaymentServices();
}

export async function readPaymentServicesConfig(): Promise<PaymentServicesConfig> {
  try {
    return parsePaymentServices(await getLocalSetting(PAYMENT_SERVICES_SETTING));
  } catch (cause) {
    console.warn('[pagos]', 'no se pudieron leer los servicios de pago de la caja:', cause instanceof Error ? cause.message : cause);
    return defaultPaymentServices();
  }
}

export function usePaymentServices() {
  return useQuery({
    queryKey: paymentServicesQueryKey,
    queryFn: readPaymentServicesConfig,
    refetchInterval: 30_000,
    staleTime: 15_000,
    networkMode: 'always',
  });
}

/** The branch's provider is exactly `providerKey` and it offers `service`. */
export function hasPaymentService(config: PaymentServicesConfig, providerKey: string, service: PaymentService | string): boolean {
  return config.proveedor?.clave === providerKey && config.servicios.includes(service);
}

/** The provider's key when it offers at least one service. */
export function paymentProviderKey(config: PaymentServicesConfig): string | null {
  return config.proveedor && config.servicios.length > 0 ? config.proveedor.clave : null;
}

/** The provider's key when it drives the card terminal. */
export function pinpadProviderKey(config: PaymentServicesConfig): string | null {
  return config.proveedor && config.servicios.includes('pinpad') ? config.proveedor.clave : null;
}
