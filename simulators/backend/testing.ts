// For tests: a small seed and a simulator started in-process on a free loopback
// port, driven through its control interface over HTTP like any other client.
import type { Fault } from './faults';
import type { BankPayment } from './payment-validations-bank';
import { API_PREFIX, startBackendServer, type BackendServer } from './server';
import type { RequestLogEntry, SeedData } from './state';

export const TEST_BRANCH = 'b-1';
export const TEST_TERMINAL = 't-1';
export const TEST_TERMINAL_KEY = 'clave-de-prueba-t1';
export const TEST_OTHER_TERMINAL = 't-2';
export const TEST_OTHER_KEY = 'clave-de-prueba-t2';
export const TEST_PAIRING_CODE = 'ABC-DEF-GH2';
export const TEST_CASHIER = { email: 'cajera@prueba.demo', password: 'secreta1' };

export function testSeed(overrides: Partial<SeedData> = {}): SeedData {
  return {
    branches: [{ id: TEST_BRANCH, code: 'S1', name: 'Sucursal de prueba', rif: 'J-00000000-0', address: '—', isWithholdingAgent: false, isActive: true }],
    terminals: [
      { id: TEST_TERMINAL, code: 'CAJA-T1', name: 'Caja de prueba', branchId: TEST_BRANCH, isActive: true, series: 1, invoiceSeries: 'FA', igtfFiscalMedium: null, apiKey: TEST_TERMINAL_KEY },
      { id: TEST_OTHER_TERMINAL, code: 'CAJA-T2', name: 'Otra caja', branchId: TEST_BRANCH, isActive: true, series: 2, invoiceSeries: 'FB', igtfFiscalMedium: null, apiKey: TEST_OTHER_KEY },
    ],
    pairingCodes: [{ code: TEST_PAIRING_CODE, terminalId: TEST_OTHER_TERMINAL }],
    users: [
      {
        id: 'u-1',
        username: 'cajera',
        email: TEST_CASHIER.email,
        fullName: 'Cajera de Prueba',
        password: TEST_CASHIER.password,
        role: 'cajero',
        permissions: ['pos.sell'],
        authorizedBranchIds: [TEST_BRANCH],
        isActive: true,
      },
    ],
    products: [],
    lots: [],
    rates: [],
    paymentMethods: [],
    ...overrides,
  };
}

/** A supervisor who may authorise change by mobile payment, with this PIN. */
export const TEST_SUPERVISOR = { id: 'u-sup', pin: '975310' };

/**
 * The test seed for the bank services: the test till asks a supervisor's PIN for change,
 * the supervisor above, and the bank holding `pagos`.
 */
export function bankTestSeed(pagos: BankPayment[]): SeedData {
  const base = testSeed();
  const paymentServices = { proveedor: { clave: 'sitef' }, servicios: ['vuelto_pago_movil'], vuelto: { pidePin: true } };
  return {
    ...base,
    terminals: base.terminals.map((t) => (t.id === TEST_TERMINAL ? { ...t, devices: { paymentServices } } : t)),
    users: [
      ...base.users,
      {
        id: TEST_SUPERVISOR.id, username: 'super', email: 'super@prueba.demo', fullName: 'Supervisora', password: 'secreta2',
        pin: TEST_SUPERVISOR.pin, role: 'supervisor', permissions: ['pos.vuelto'], authorizedBranchIds: [], isActive: true,
      },
    ],
    bank: { cuentas: ['0134', '0102'], pagos },
  };
}

export interface TestBackend {
  server: BackendServer;
  /** "http://127.0.0.1:PORT" */
  url: string;
  /** The base URL the page's client appends endpoint paths to. */
  apiUrl: string;
  control(method: string, path: string, body?: unknown): Promise<unknown>;
  /** A request to the API as a paired till makes it (its key; the test till's by default). */
  asTill(method: string, path: string, body?: unknown, key?: string): Promise<{ status: number; body: Record<string, any> }>;
  arm(fault: Fault): Promise<void>;
  requests(): Promise<RequestLogEntry[]>;
  close(): Promise<void>;
}

export async function startTestBackend(seed: SeedData = testSeed()): Promise<TestBackend> {
  const server = await startBackendServer(seed, 0);
  const control = async (method: string, path: string, body?: unknown) => {
    const response = await fetch(`${server.url}/__control${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`control ${method} ${path}: ${response.status} ${text}`);
    return text ? (JSON.parse(text) as unknown) : undefined;
  };
  const asTill = async (method: string, path: string, body?: unknown, key = TEST_TERMINAL_KEY) => {
    const response = await fetch(server.url + API_PREFIX + path, {
      method,
      headers: { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': key },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: (text ? JSON.parse(text) : undefined) as Record<string, any> };
  };
  return {
    server,
    url: server.url,
    apiUrl: server.url + API_PREFIX,
    control,
    asTill,
    arm: async (fault) => void (await control('POST', '/faults', fault)),
    requests: async () => (await control('GET', '/requests')) as RequestLogEntry[],
    close: () => server.close(),
  };
}
