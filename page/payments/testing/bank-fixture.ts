// For bank-form tests: the back-end simulator on loopback with a signed-in cashier (the
// bank routes want the till's key and a user token), a fresh pos.db holding the payment
// services the till is configured with, and the simulated bank's control. Test-only.
import { beforeEach, vi } from 'vitest';
import { useClientFixture, type ClientFixture } from '../../backend/testing/client-fixture';
import { setLocalSetting } from '../../local-db/settings';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import { ACCESS_TOKEN_KEY, writeStored } from '../../session/token-storage';
import type { SeedData } from '../../../simulators/backend/state';
import { TEST_CASHIER } from '../../../simulators/backend/testing';

export interface BankFixture extends ClientFixture {
  /** Scripts the simulated bank's next outcomes ("sin_respuesta", "no_se_sabe", …). */
  script(next: string | string[], salio?: boolean): Promise<void>;
  /** Adds a payment the bank received. */
  receive(payment: Record<string, unknown>): Promise<void>;
  /** The bank's counters: queries asked and transfers that left. */
  counters(): Promise<{ consultas: number; transferencias: number }>;
  /** The bodies the till posted to a bank route ("validar", "vueltos"). */
  posted(route: string): Promise<Record<string, unknown>[]>;
}

export const ALL_BANK_SERVICES = { proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['validar_pago_movil', 'validar_transferencia', 'vuelto_pago_movil'], vuelto: { pidePin: false } };

/** `seed`: the simulator's, the test seed unless said otherwise. */
export function useBankFixture(services: object | null = ALL_BANK_SERVICES, seed?: () => SeedData): BankFixture {
  const fx = useClientFixture(seed) as BankFixture;
  useLocalDb();
  beforeEach(async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const answer = await fetch(`${fx.sim.apiUrl}/v1/auth/email/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': 'clave-de-prueba-t1' },
      body: JSON.stringify(TEST_CASHIER),
    });
    writeStored(ACCESS_TOKEN_KEY, ((await answer.json()) as { token: string }).token);
    if (services) await setLocalSetting('pos_servicios_de_pago', JSON.stringify(services));
    fx.script = async (next, salio) => void (await fx.sim.control('POST', '/bank', { next, ...(salio === undefined ? {} : { salio }) }));
    fx.receive = async (payment) => void (await fx.sim.control('POST', '/bank/pagos', payment));
    fx.counters = async () => (await fx.sim.control('GET', '/bank')) as { consultas: number; transferencias: number };
    fx.posted = async (route) => (await fx.sim.requests())
      .filter((r) => r.method === 'POST' && r.path.endsWith(`/payment-validations/${route}`))
      .map((r) => r.body as Record<string, unknown>);
  });
  return fx;
}
