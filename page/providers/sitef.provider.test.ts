// The SiTef provider against a real loopback agent: what each operation sends, byte for
// byte, and what the page makes of the answer, of a dropped connection and of an agent
// that is not running. The host's HTTP client is carried out by Node's (no host here).
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { HttpTransportError, type HttpRequest } from '../platform/http';
import sitef, { agentRequest, agentTransportError, stamp } from './sitef.provider';
import { closedOrigin, httpFetchOverNode, startLoopbackAgent, type LoopbackAgent } from './testing/loopback-agent';

const target = vi.hoisted(() => ({ origin: '' }));

vi.mock('../platform/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../platform/http')>()),
  httpFetch: (request: HttpRequest) => httpFetchOverNode(request),
  cardAgentOrigin: () => target.origin,
}));

let agent: LoopbackAgent;

beforeEach(async () => {
  agent = await startLoopbackAgent();
  target.origin = agent.origin;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(async () => {
  vi.restoreAllMocks();
  await agent.close();
});

const SALE = {
  amountBs: 1234.567,
  cardType: 'debito' as const,
  customerDoc: 'V-12.345.678',
  invoiceNumber: 100045,
  at: new Date(2025, 2, 5, 9, 7, 3),
};

describe('sale', () => {
  test('sends its fields in the agent\'s order and reads an approval', async () => {
    agent.answer(() => ({
      body: JSON.stringify({ codigo: '0', resultado: 'TRANSACCION APROBADA', nroPerac: '000123', nrAutor: '456789', lote: '12', numeroTarjeta: '************4321' }),
    }));
    const result = await sitef.sale(SALE);
    expect(agent.requests).toHaveLength(1);
    const [sent] = agent.requests;
    expect(sent?.method).toBe('POST');
    expect(sent?.path).toBe('/api/ventaTransaccion');
    expect(sent?.headers['content-type']).toBe('application/json');
    expect(sent?.body).toBe(
      '{"continuityFlag":0,"transferBuffer":"","sitefFunction":0,"value":1234.57,"saleInvoice":"100045",' +
        '"invoiceDate":"250305","invoiceTime":"090703","tarjeta":"2","cedula":"12345678","tipo":"1"}',
    );
    expect(result).toMatchObject({ approved: true, outcome: 'approved', reference: '000123', authCode: '456789', batch: '12', cardLast4: '4321' });
  });

  test.each([
    { cardType: 'credito' as const, accountType: 'ahorro' as const, tarjeta: '3', tipo: '2' },
    { cardType: 'debito' as const, accountType: 'especial' as const, tarjeta: '2', tipo: '3' },
  ])('a $cardType card from a $accountType account is sent as tarjeta $tarjeta, tipo $tipo', async ({ cardType, accountType, tarjeta, tipo }) => {
    await sitef.sale({ ...SALE, cardType, accountType });
    expect(JSON.parse(agent.requests[0]?.body ?? '')).toMatchObject({ tarjeta, tipo });
  });

  test.each([
    { name: 'a card type of no code', change: { cardType: 'prepago' }, message: 'Tipo de tarjeta no soportado por el punto de venta.', raw: 'prepago' },
    { name: 'a zero amount', change: { amountBs: 0 }, message: 'El monto a cobrar debe ser mayor que cero.', raw: 0 },
    { name: 'a negative amount', change: { amountBs: -5 }, message: 'El monto a cobrar debe ser mayor que cero.', raw: -5 },
    { name: 'an amount under half a cent', change: { amountBs: 0.004 }, message: 'El monto a cobrar debe ser mayor que cero.', raw: 0.004 },
    { name: 'no amount', change: { amountBs: Number.NaN }, message: 'El monto a cobrar debe ser mayor que cero.', raw: Number.NaN },
    { name: 'a document without digits', change: { customerDoc: 'V-' }, message: 'Falta la cédula del titular de la tarjeta, que el banco necesita para autorizar.', raw: 'V-' },
    { name: 'an account type of no code', change: { accountType: 'nomina' }, message: 'Tipo de cuenta no soportado por el punto de venta.', raw: 'nomina' },
  ])('$name is a bad request and nothing is sent', async ({ change, message, raw }) => {
    const result = await sitef.sale({ ...SALE, ...change } as typeof SALE);
    expect(result).toEqual({ approved: false, outcome: 'bad_request', message, raw });
    expect(agent.requests).toHaveLength(0);
  });

  test('a decline is read from the agent\'s text', async () => {
    agent.answer(() => ({ body: JSON.stringify({ codigo: '116', resultado: 'NEGADA 116' }) }));
    expect(await sitef.sale(SALE)).toMatchObject({ approved: false, outcome: 'rejected', message: 'Fondos insuficientes en la cuenta del cliente.' });
  });

  test('an error status with a JSON body is read like any answer', async () => {
    agent.answer(() => ({ status: 500, body: JSON.stringify({ resultado: 'ERROR PINPAD' }) }));
    expect(await sitef.sale(SALE)).toMatchObject({ outcome: 'terminal_error', message: expect.stringMatching(/^El pinpad no responde\./) });
  });

  test('an answer that is not JSON is unknown with the fallback, the text and the status kept', async () => {
    agent.answer(() => ({ status: 502, body: '<html>Bad Gateway</html>' }));
    expect(await sitef.sale(SALE)).toEqual({
      approved: false,
      outcome: 'unknown',
      message: 'El punto de venta no informó el resultado del cobro.',
      detail: null,
      code: null,
      reference: null,
      authCode: null,
      cardLast4: null,
      cardBrand: null,
      batch: null,
      voucher: null,
      cardBank: null,
      acquirerBank: null,
      txType: null,
      batchTotals: null,
      raw: { _nonJson: '<html>Bad Gateway</html>', _httpStatus: 502 },
    });
  });

  test('a connection dropped after the charge arrived is unknown: the agent may have charged', async () => {
    agent.answer(() => 'drop');
    const result = await sitef.sale(SALE);
    expect(agent.requests).toHaveLength(1);
    expect(result).toMatchObject({
      approved: false,
      outcome: 'unknown',
      message: 'El punto de venta no respondió a tiempo (cobro). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.',
    });
  });

  test('an agent that is not running is a terminal error: nothing left the till', async () => {
    target.origin = await closedOrigin();
    expect(await sitef.sale(SALE)).toMatchObject({
      approved: false,
      outcome: 'terminal_error',
      message: 'No se pudo contactar el punto de venta (cobro). Revise que la API Merchant esté corriendo.',
      raw: { error: expect.any(String) },
    });
  });
});

describe('menu operations', () => {
  test.each([
    { name: 'void of a debit charge', run: () => sitef.voidSale?.({ cardType: 'debito', reference: '000123', amountBs: 10.256 }), body: '{"opmenu":"3","tarjeta":"1","doc":"000123","monto":10.26}' },
    { name: 'void of a credit charge', run: () => sitef.voidSale?.({ cardType: 'credito', reference: '9', amountBs: 5 }), body: '{"opmenu":"3","tarjeta":"2","doc":"9","monto":5}' },
    { name: 'close Platco', run: () => sitef.closeBatch?.('platco'), body: '{"opmenu":"5","doc":""}' },
    { name: 'forced close Consorcio', run: () => sitef.closeBatch?.('consorcio', true), body: '{"opmenu":"6","doc":"FORZADO"}' },
    { name: 'report Platco', run: () => sitef.batchReport?.('platco'), body: '{"opmenu":"11","doc":"totales"}' },
    { name: 'report Consorcio', run: () => sitef.batchReport?.('consorcio'), body: '{"opmenu":"12","doc":"totales"}' },
    { name: 'reprint', run: () => sitef.reprint?.(), body: '{"opmenu":"2"}' },
    { name: 'communication test', run: () => sitef.checkTerminal(), body: '{"opmenu":"1"}' },
  ])('$name sends $body', async ({ run, body }) => {
    await run();
    expect(agent.requests.map((r) => [r.method, r.path, r.body])).toEqual([['POST', '/api/menuTransaccion', body]]);
  });

  test.each([
    { name: 'Platco report', run: () => sitef.batchReport?.('platco'), message: 'Reporte del lote (Platco).' },
    { name: 'Consorcio report', run: () => sitef.batchReport?.('consorcio'), message: 'Reporte del lote (Consorcio).' },
    { name: 'reprint', run: () => sitef.reprint?.(), message: 'Comprobante reimpreso.' },
  ])('a $name with a voucher and no refusal is done', async ({ run, message }) => {
    agent.answer(() => ({ body: JSON.stringify({ codigo: '0', ticket: 'REPORTE\nTotal TDC+TDD Bs 1.000,00' }) }));
    expect(await run()).toMatchObject({ approved: true, outcome: 'approved', message });
  });

  test('a close whose voucher lacks approval words is not done: closes are not informational', async () => {
    agent.answer(() => ({ body: JSON.stringify({ codigo: '0', ticket: 'CIERRE\nTotal TDC+TDD Bs 1.000,00' }) }));
    expect(await sitef.closeBatch?.('platco')).toMatchObject({ approved: false, batchTotals: expect.objectContaining({ totalBs: 1000 }) });
  });

  test.each([
    { name: 'void', run: () => sitef.voidSale?.({ cardType: 'debito', reference: '1', amountBs: 1 }), label: 'anulación' },
    { name: 'close', run: () => sitef.closeBatch?.('platco'), label: 'cierre de lote' },
    { name: 'report', run: () => sitef.batchReport?.('consorcio'), label: 'reporte consorcio' },
    { name: 'reprint', run: () => sitef.reprint?.(), label: 'reimpresión' },
  ])('a $name cut off after it arrived names "$label"', async ({ run, label }) => {
    agent.answer(() => 'drop');
    expect((await run())?.message).toBe(
      `El punto de venta no respondió a tiempo (${label}). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.`,
    );
  });

  test.each([
    { name: 'void', run: () => sitef.voidSale?.({ cardType: 'prepago' as 'debito', reference: '1', amountBs: 1 }) },
    { name: 'close', run: () => sitef.closeBatch?.('otro' as 'platco') },
    { name: 'report', run: () => sitef.batchReport?.('otro' as 'platco') },
  ])('a $name with a value of no code is a bad request and nothing is sent', async ({ run }) => {
    expect(await run()).toMatchObject({ approved: false, outcome: 'bad_request' });
    expect(agent.requests).toHaveLength(0);
  });
});

describe('checkTerminal', () => {
  test.each([
    { answer: { descripcion: 'SiTef activo' }, connected: true, message: 'SiTef activo: el servicio responde.' },
    { answer: { Descripcion: 'ACTIVO' }, connected: true, message: 'SiTef activo: el servicio responde.' },
    { answer: { descripcion: '  ERROR \n PINPAD ' }, connected: false, message: 'El punto de venta respondió: ERROR PINPAD' },
    { answer: { Descripcion: 'sin pinpad' }, connected: false, message: 'Pinpad no detectado.' },
    { answer: {}, connected: false, message: 'Pinpad no detectado.' },
    { answer: 'ACTIVO', connected: false, message: 'Pinpad no detectado.' },
  ])('$answer: connected $connected', async ({ answer, connected, message }) => {
    agent.answer(() => ({ body: JSON.stringify(answer) }));
    expect(await sitef.checkTerminal()).toEqual({ connected, message, raw: answer });
  });

  test('an agent that is not running does not answer', async () => {
    target.origin = await closedOrigin();
    const check = await sitef.checkTerminal();
    expect(check).toMatchObject({ connected: false, message: 'No responde el servicio de SiTef en este equipo: revise que esté instalado y en marcha.' });
    expect(typeof check.raw).toBe('string');
  });
});

describe('agentRequest', () => {
  test('without a body there is no content type', async () => {
    agent.answer(() => ({ status: 404, body: '{"x":1}' }));
    expect(await agentRequest('/api/estado', { method: 'GET', timeoutMs: 5_000 })).toEqual({ status: 404, data: { x: 1 } });
    expect(agent.requests[0]).toMatchObject({ method: 'GET', path: '/api/estado', body: '' });
    expect(agent.requests[0]?.headers['content-type']).toBeUndefined();
  });

  test('an empty body is not JSON', async () => {
    agent.answer(() => ({ status: 204, body: '' }));
    expect(await agentRequest('/api/x', { method: 'POST', body: {}, timeoutMs: 5_000 })).toEqual({ status: 204, data: { _nonJson: '', _httpStatus: 204 } });
  });
});

const failure = (message: string, fields: { name?: string; sent?: boolean }) =>
  fields.sent === undefined
    ? Object.assign(new Error(message), fields)
    : new HttpTransportError(message, fields.sent, { aborted: fields.name === 'AbortError' });

describe('agentTransportError', () => {
  test.each([
    { name: 'connection never opened', error: failure('Connection refused', { sent: false }), outcome: 'terminal_error' },
    { name: 'aborted before it left', error: failure('La solicitud se canceló.', { name: 'AbortError', sent: false }), outcome: 'terminal_error' },
    { name: 'timed out after it left', error: failure('La solicitud no recibió respuesta a tiempo.', { name: 'AbortError', sent: true }), outcome: 'unknown' },
    { name: 'reset after it left', error: failure('Connection reset by peer', { sent: true }), outcome: 'unknown' },
    { name: 'answer cut', error: failure('transfer closed with bytes remaining', { sent: true }), outcome: 'unknown' },
    { name: 'a bare abort', error: failure('x', { name: 'AbortError' }), outcome: 'unknown' },
    { name: 'a bare text naming a timeout', error: failure('Operation TIMEOUT', {}), outcome: 'unknown' },
    { name: 'a bare text naming an abort', error: failure('request aborted', {}), outcome: 'unknown' },
    { name: 'a bare failure', error: failure('fetch failed', {}), outcome: 'terminal_error' },
    { name: 'a thrown text', error: 'sin red', outcome: 'terminal_error' },
  ])('$name is $outcome', ({ error, outcome }) => {
    const result = agentTransportError(error, 'cobro');
    expect(result).toMatchObject({ approved: false, outcome, raw: { error: error instanceof Error ? error.message : error } });
    expect(result.message).toBe(
      outcome === 'unknown'
        ? 'El punto de venta no respondió a tiempo (cobro). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.'
        : 'No se pudo contactar el punto de venta (cobro). Revise que la API Merchant esté corriendo.',
    );
  });
});

describe('stamp', () => {
  test.each([
    { at: new Date(2025, 2, 5, 9, 7, 3), date: '250305', time: '090703' },
    { at: new Date(2000, 0, 1, 0, 0, 0), date: '000101', time: '000000' },
    { at: new Date(2109, 11, 31, 23, 59, 59), date: '091231', time: '235959' },
  ])('$at is $date $time', ({ at, date, time }) => {
    expect(stamp(at)).toEqual({ invoiceDate: date, invoiceTime: time });
  });
});
