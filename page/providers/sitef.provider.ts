// The SiTef provider: each card operation is one request to the agent's HTTP API on
// this machine, sent through the host's HTTP client, and its answer read by
// `toResult`. No operation throws: a failed call is a result too.
import { roundCents } from '../model/money';
import { cardAgentOrigin, httpFetch, HttpTransportError } from '../platform/http';
import { testCardAgentWaitMs } from '../platform/test-host';
import { cleanDetail, cutText, informational, toResult } from './sitef-answer';
import { sitefMenu } from './sitef-menu';
import type { Acquirer, CardPaymentProvider, SaleRequest, TerminalCheck, TerminalResult, VoidRequest } from './types';

export { classify, cleanDetail, informational, parseBatchTotals, toResult } from './sitef-answer';

/** Charges, voids, closes, reports and reprints wait this long for the customer and the bank. */
export const AGENT_OPERATION_MS = 90_000;

/** AGENT_OPERATION_MS, or a test host's shorter limit: never a longer one. */
export const agentOperationMs = (): number => Math.min(testCardAgentWaitMs() ?? AGENT_OPERATION_MS, AGENT_OPERATION_MS);
export const AGENT_CHECK_MS = 15_000;

const SALE_PATH = '/api/ventaTransaccion';
const MENU_PATH = '/api/menuTransaccion';

const SALE_CARD_CODES: Readonly<Record<string, string>> = { debito: '2', credito: '3' };
const VOID_CARD_CODES: Readonly<Record<string, string>> = { debito: '1', credito: '2' };
const ACCOUNT_CODES: Readonly<Record<string, string>> = { corriente: '1', ahorro: '2', especial: '3' };
const CLOSE_OPMENU: Readonly<Record<string, string>> = { platco: '5', consorcio: '6' };
const REPORT_OPMENU: Readonly<Record<string, string>> = { platco: '11', consorcio: '12' };
const ACQUIRER_NAMES: Readonly<Record<string, string>> = { platco: 'Platco', consorcio: 'Consorcio' };

const own = (table: Readonly<Record<string, string>>, key: string): string | undefined =>
  Object.hasOwn(table, key) ? table[key] : undefined;

export interface AgentAnswer {
  status: number;
  /** The parsed JSON, or `{ _nonJson, _httpStatus }` when the body is not JSON. */
  data: unknown;
}

/**
 * One request to the agent. Any HTTP status is an answer; rejects only when the
 * transport fails or the time limit passes (the host's HTTP client keeps the timer).
 */
export async function agentRequest(
  path: string,
  options: { method: string; body?: unknown; timeoutMs: number },
): Promise<AgentAnswer> {
  const withBody = options.body !== undefined;
  const response = await httpFetch({
    method: options.method,
    url: `${cardAgentOrigin()}${path}`,
    ...(withBody ? { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(options.body) } : {}),
    timeoutMs: options.timeoutMs,
  });
  try {
    return { status: response.status, data: JSON.parse(response.body) as unknown };
  } catch {
    return { status: response.status, data: { _nonJson: response.body, _httpStatus: response.status } };
  }
}

const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/**
 * The result of an agent call that got no answer. Once the request may have left, the
 * agent may have charged: that is "unknown", never a failure that says no money moved.
 * Only a connection that never opened is "terminal_error".
 */
export function agentTransportError(error: unknown, what: string): TerminalResult {
  const text = errorText(error);
  const timedOut = (error as { name?: unknown } | null)?.name === 'AbortError' || /abort|timeout/i.test(text);
  const mayHaveLeft = error instanceof HttpTransportError ? error.sent : timedOut;
  console.warn('[punto]', `${what}: sin respuesta del agente (${mayHaveLeft ? 'pudo haber salido' : 'no salió'}):`, text);
  return mayHaveLeft
    ? {
        approved: false,
        outcome: 'unknown',
        message: `El punto de venta no respondió a tiempo (${what}). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.`,
        raw: { error: text },
      }
    : {
        approved: false,
        outcome: 'terminal_error',
        message: `No se pudo contactar el punto de venta (${what}). Revise que la API Merchant esté corriendo.`,
        raw: { error: text },
      };
}

const two = (n: number): string => String(n).padStart(2, '0');

/** The agent's invoice date (YYMMDD) and time (HHMMSS), in the machine's local time. */
export function stamp(at: Date): { invoiceDate: string; invoiceTime: string } {
  return {
    invoiceDate: `${two(at.getFullYear() % 100)}${two(at.getMonth() + 1)}${two(at.getDate())}`,
    invoiceTime: `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`,
  };
}

/** One operation: the answer through `toResult`, a failed call through `agentTransportError`. */
async function operate(path: string, body: unknown, fallback: string, what: string): Promise<TerminalResult> {
  let answer: AgentAnswer;
  try {
    answer = await agentRequest(path, { method: 'POST', body, timeoutMs: agentOperationMs() });
  } catch (error) {
    return agentTransportError(error, what);
  }
  return toResult(answer.data, fallback);
}

const badRequest = (message: string, raw: unknown): TerminalResult => ({ approved: false, outcome: 'bad_request', message, raw });

async function sale(request: SaleRequest): Promise<TerminalResult> {
  const cardCode = own(SALE_CARD_CODES, request.cardType);
  if (!cardCode) return badRequest('Tipo de tarjeta no soportado por el punto de venta.', request.cardType);
  // Checked on the cents sent: a fraction of a cent would reach the agent as a charge of 0.
  const value = roundCents(request.amountBs);
  if (!(value > 0)) return badRequest('El monto a cobrar debe ser mayor que cero.', request.amountBs);
  const cedula = String(request.customerDoc ?? '').replace(/\D/g, '');
  if (!cedula) return badRequest('Falta la cédula del titular de la tarjeta, que el banco necesita para autorizar.', request.customerDoc);
  const accountType = request.accountType ?? 'corriente';
  const tipo = own(ACCOUNT_CODES, accountType);
  if (!tipo) return badRequest('Tipo de cuenta no soportado por el punto de venta.', accountType);
  const { invoiceDate, invoiceTime } = stamp(request.at ?? new Date());
  // The agent reads the fields in this order.
  const body = {
    continuityFlag: 0,
    transferBuffer: '',
    sitefFunction: 0,
    value,
    saleInvoice: String(request.invoiceNumber),
    invoiceDate,
    invoiceTime,
    tarjeta: cardCode,
    cedula,
    tipo,
  };
  return operate(SALE_PATH, body, 'El punto de venta no informó el resultado del cobro.', 'cobro');
}

async function voidSale(request: VoidRequest): Promise<TerminalResult> {
  const tarjeta = own(VOID_CARD_CODES, request.cardType);
  if (!tarjeta) return badRequest('Tipo de tarjeta no soportado por el punto de venta.', request.cardType);
  const body = { opmenu: '3', tarjeta, doc: request.reference, monto: roundCents(request.amountBs) };
  return operate(MENU_PATH, body, 'El punto de venta no informó el resultado de la anulación.', 'anulación');
}

async function closeBatch(acquirer: Acquirer, forced = false): Promise<TerminalResult> {
  const opmenu = own(CLOSE_OPMENU, acquirer);
  if (!opmenu) return badRequest('Adquirente no soportado por el punto de venta.', acquirer);
  const body = { opmenu, doc: forced ? 'FORZADO' : '' };
  return operate(MENU_PATH, body, 'El punto de venta no informó el resultado del cierre de lote.', 'cierre de lote');
}

async function batchReport(acquirer: Acquirer): Promise<TerminalResult> {
  const opmenu = own(REPORT_OPMENU, acquirer);
  if (!opmenu) return badRequest('Adquirente no soportado por el punto de venta.', acquirer);
  const result = await operate(MENU_PATH, { opmenu, doc: 'totales' }, 'El punto de venta no informó el reporte del lote.', `reporte ${acquirer}`);
  return informational(result, `Reporte del lote (${ACQUIRER_NAMES[acquirer]}).`);
}

async function reprint(): Promise<TerminalResult> {
  const result = await operate(MENU_PATH, { opmenu: '2' }, 'El punto de venta no informó el resultado de la reimpresión.', 'reimpresión');
  return informational(result, 'Comprobante reimpreso.');
}

const fieldText = (data: unknown, key: string): string => {
  const value = data !== null && typeof data === 'object' ? (data as Record<string, unknown>)[key] : undefined;
  return value === null || value === undefined ? '' : String(value);
};

async function checkTerminal(): Promise<TerminalCheck> {
  let answer: AgentAnswer;
  try {
    answer = await agentRequest(MENU_PATH, { method: 'POST', body: { opmenu: '1' }, timeoutMs: AGENT_CHECK_MS });
  } catch (error) {
    console.warn('[punto]', 'prueba de comunicación sin respuesta del agente:', errorText(error));
    return {
      connected: false,
      message: 'No responde el servicio de SiTef en este equipo: revise que esté instalado y en marcha.',
      raw: errorText(error),
    };
  }
  const { data } = answer;
  const status = `${fieldText(data, 'descripcion')} ${fieldText(data, 'Descripcion')}`.toUpperCase();
  if (status.includes('ACTIVO')) return { connected: true, message: 'SiTef activo: el servicio responde.', raw: data };
  const detail = cleanDetail(fieldText(data, 'descripcion'));
  return {
    connected: false,
    message: detail ? `El punto de venta respondió: ${cutText(detail, 160)}` : 'Pinpad no detectado.',
    raw: data,
  };
}

const sitef: CardPaymentProvider = {
  key: 'sitef',
  brand: { logoUrl: '/logo-sitef.png', name: 'SiTef from Fiserv' },
  checkTerminal,
  sale,
  voidSale,
  closeBatch,
  batchReport,
  reprint,
  menu: () => sitefMenu({ checkTerminal, voidSale, reprint }),
};

export default sitef;
