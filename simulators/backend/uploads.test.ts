// The routes a till's upload pass calls, over real HTTP on loopback: the key alone
// lets them in, "Idempotency-Key" creates once, journal rows are kept once by their
// key, bodies missing what identifies them get a Spanish 422, and the records list.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { startTestBackend, TEST_BRANCH, TEST_TERMINAL, TEST_TERMINAL_KEY, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend();
});
afterEach(() => sim.close());

type Answer = { status: number; headers: Headers; body: Record<string, any> };

async function post(path: string, body: unknown, key?: string, method = 'POST'): Promise<Answer> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY };
  if (key) headers['Idempotency-Key'] = key;
  const response = await fetch(sim.apiUrl + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  return { status: response.status, headers: response.headers, body: text ? JSON.parse(text) : undefined };
}

const records = async () => (await sim.control('GET', '/records')) as Record<string, Record<string, any>[]>;

describe('sales and returns', () => {
  test('a sale answers its id and ticket number and is recorded with the body at the top level', async () => {
    const answer = await post('/v1/sales/tickets', { clientUuid: 'v-1', totalUsd: 12.5 }, 'v-1');
    expect(answer.status).toBe(201);
    expect(answer.body).toMatchObject({ clientUuid: 'v-1', ticketNumber: expect.any(String), id: expect.any(String) });
    expect(answer.body.id).not.toBe('v-1');
    const { sales } = await records();
    expect(sales).toEqual([expect.objectContaining({ id: answer.body.id, clientUuid: 'v-1', totalUsd: 12.5, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH })]);
  });

  test('the same key sent again, even at once, leaves one sale and answers the same', async () => {
    const [a, b] = await Promise.all([post('/v1/sales/tickets', { clientUuid: 'v-1' }, 'v-1'), post('/v1/sales/tickets', { clientUuid: 'v-1' }, 'v-1')]);
    const c = await post('/v1/sales/tickets', { clientUuid: 'v-1' }, 'v-1');
    expect([b.body.ticketNumber, c.body.ticketNumber]).toEqual([a.body.ticketNumber, a.body.ticketNumber]);
    expect(c.headers.get('idempotent-replayed')).toBe('true');
    expect((await records()).sales).toHaveLength(1);
  });

  test('sales and returns take numbers of their own series', async () => {
    const first = await post('/v1/sales/tickets', { clientUuid: 'v-1' }, 'v-1');
    const second = await post('/v1/sales/tickets', { clientUuid: 'v-2' }, 'v-2');
    const refund = await post('/v1/sales/returns', { clientUuid: 'd-1' }, 'd-1');
    expect(new Set([first.body.ticketNumber, second.body.ticketNumber, refund.body.ticketNumber]).size).toBe(3);
    expect(refund.body).toMatchObject({ type: 'return' });
    expect((await records()).returns).toHaveLength(1);
  });

  test.each([
    { path: '/v1/sales/tickets', body: { totalUsd: 1 }, message: 'Falta clientUuid en la venta.' },
    { path: '/v1/sales/returns', body: [], message: 'El cuerpo de la devolución debe ser un objeto JSON.' },
    { path: '/v1/sales/tickets', body: { clientUuid: '  ' }, message: 'Falta clientUuid en la venta.' },
  ])('$path with $body is a 422 in Spanish and records nothing', async ({ path, body, message }) => {
    expect(await post(path, body, 'k-1')).toMatchObject({ status: 422, body: { message } });
    expect(await records()).toEqual({});
  });

  test('the invoice of a sale invoiced later is recorded against the sale', async () => {
    const answer = await post('/v1/sales/tickets/s-9/documents', { fiscalNumber: '00000042' }, 'factura-diferida:s-9');
    expect(answer.status).toBe(201);
    expect((await records()).saleDocuments).toEqual([expect.objectContaining({ saleId: 's-9', fiscalNumber: '00000042' })]);
  });
});

describe('faults', () => {
  const sell = (uuid: string) => post('/v1/sales/tickets', { clientUuid: uuid }, uuid);

  test('dropAfter does the work and closes unanswered; the retry with the same key gets the first answer', async () => {
    await sim.arm({ route: 'POST /v1/sales/tickets', dropAfter: true, times: 1 });
    await expect(sell('v-1')).rejects.toThrow();
    expect((await records()).sales).toHaveLength(1);
    const retry = await sell('v-1');
    expect(retry).toMatchObject({ status: 201, body: { id: (await records()).sales?.[0]?.id } });
    expect((await records()).sales).toHaveLength(1);
  });

  test('bodyIncludes hits only the requests whose body holds the text', async () => {
    await sim.arm({ route: 'POST /v1/sales/tickets', bodyIncludes: '"v-2"', status: 422, body: { message: 'Venta inválida' } });
    expect((await sell('v-1')).status).toBe(201);
    expect(await sell('v-2')).toMatchObject({ status: 422, body: { message: 'Venta inválida' } });
    expect((await sell('v-3')).status).toBe(201);
  });

  test('rate hits about that share of the requests, the same ones for the same seed', async () => {
    const run = async () => {
      await sim.control('POST', '/reset');
      await sim.arm({ route: 'POST /v1/sales/tickets', rate: 0.3, seed: 7, status: 503 });
      const statuses: number[] = [];
      for (let i = 0; i < 60; i++) statuses.push((await sell(`v-${i}`)).status);
      return statuses;
    };
    const first = await run();
    const hits = first.filter((s) => s === 503).length;
    expect(hits).toBeGreaterThan(6);
    expect(hits).toBeLessThan(30);
    expect(await run()).toEqual(first);
  });

  test('several faults on a route: the first that applies, in arming order', async () => {
    await sim.arm({ route: 'POST /v1/sales/tickets', bodyIncludes: 'v-2', status: 409, times: 1 });
    await sim.arm({ route: 'POST /v1/sales/tickets', status: 500, times: 2 });
    const statuses = [];
    for (const uuid of ['v-1', 'v-2', 'v-3', 'v-4']) statuses.push((await sell(uuid)).status);
    expect(statuses).toEqual([500, 409, 500, 201]);
  });

  test.each([
    { fault: { route: 'POST /v1/sales/tickets', rate: 1.5 } },
    { fault: { route: 'POST /v1/sales/tickets', seed: 'x' } },
    { fault: { route: 'POST /v1/sales/tickets', bodyIncludes: 3 } },
  ])('a fault the table cannot use is refused: $fault', async ({ fault }) => {
    await expect(sim.arm(fault as never)).rejects.toThrow(/400/);
  });
});
