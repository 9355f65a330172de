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

  test('under seeded drops, lost answers, 500s, 503s and time-outs, a client that retries each sale by its key leaves each once', async () => {
    const route = 'POST /v1/sales/tickets';
    await sim.arm({ route, name: 'pedido perdido', rate: 0.1, seed: 11, drop: true });
    await sim.arm({ route, name: 'respuesta perdida', rate: 0.1, seed: 12, dropAfter: true });
    await sim.arm({ route, name: 'error', rate: 0.1, seed: 13, status: 500 });
    await sim.arm({ route, name: 'reiniciando', rate: 0.1, seed: 14, status: 503, retryAfter: '1' });
    await sim.arm({ route, name: 'lento', rate: 0.05, seed: 15, delayMs: 150 });
    const uuids = Array.from({ length: 150 }, (_, i) => `v-${i}`);
    let attempts = 0;
    for (const uuid of uuids) {
      for (;;) {
        attempts += 1;
        const response = await fetch(sim.apiUrl + '/v1/sales/tickets', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY, 'Idempotency-Key': uuid },
          body: JSON.stringify({ clientUuid: uuid }),
          signal: AbortSignal.timeout(100),
        }).catch(() => undefined);
        if (response?.ok) break;
      }
    }
    expect(attempts).toBeGreaterThan(uuids.length + 30);
    const sales = (await records()).sales ?? [];
    expect(sales.map((s) => s.clientUuid).sort()).toEqual([...uuids].sort());
  });

  test.each([
    { fault: { route: 'POST /v1/sales/tickets', rate: 1.5 } },
    { fault: { route: 'POST /v1/sales/tickets', seed: 'x' } },
    { fault: { route: 'POST /v1/sales/tickets', bodyIncludes: 3 } },
  ])('a fault the table cannot use is refused: $fault', async ({ fault }) => {
    await expect(sim.arm(fault as never)).rejects.toThrow(/400/);
  });
});

describe('the till key alone', () => {
  const uploads: [string, string, unknown][] = [
    ['POST', '/v1/sales/tickets', { clientUuid: 'v-1' }],
    ['POST', '/v1/sales/returns', { clientUuid: 'd-1' }],
    ['POST', '/v1/sales/tickets/s-1/documents', {}],
    ['POST', '/v1/customers', { documentType: 'V', documentNumber: '12345678', fullName: 'Ana Pérez' }],
    ['POST', '/v1/prescriptions', { id: 'r-1' }],
    ['POST', '/v1/quotes', { branchId: TEST_BRANCH, lines: [] }],
    ['POST', '/v1/fiscal-z-reports', { machineSerial: 'Z1A0000001', zNumber: 12 }],
    ['POST', '/v1/fiscal-notes/debit-pos', { numero: '00000003' }],
    ['POST', '/v1/fiscal-notes/n-1/emit', { numero: '00000004' }],
    ['POST', '/v1/cash-sessions/open', { clientOpenedAt: '2026-12-17T08:00:00.000Z' }],
    ['GET', '/v1/cash-sessions/current', undefined],
    ['POST', '/v1/accounts-receivable/pos-payment', { clientUuid: 'a-1', amountUsd: 5 }],
    ['POST', '/v1/cash-bills/sync', { bills: [] }],
    ['POST', '/v1/control-de-caja/sincronizar', { autorizaciones: [], cobros: [], lotes: [] }],
  ];

  test('every upload route answers a till that sent its key and no token', async () => {
    for (const [method, path, body] of uploads) {
      const answer = await post(path, body, undefined, method);
      expect(answer.status, `${method} ${path}: ${JSON.stringify(answer.body)}`).toBeLessThan(300);
    }
  });

  test('without the key every upload route is a 401', async () => {
    for (const [method, path, body] of uploads) {
      const response = await fetch(sim.apiUrl + path, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
      expect(response.status, `${method} ${path}`).toBe(401);
    }
  });
});

describe('shifts', () => {
  const open = (key: string, body: object = {}) => post('/v1/cash-sessions/open', body, key);

  test('an offline opening keeps the till time; a second opening is a 409 with the open shift id and openedAt', async () => {
    const first = await open('t-1', { clientOpenedAt: '2026-12-17T08:00:00.000Z', openingAmountUsd: 20 });
    expect(first).toMatchObject({ status: 201, body: { status: 'open', openedAt: '2026-12-17T08:00:00.000Z', openingAmountUsd: 20 } });
    const conflict = await open('t-2');
    expect(conflict).toMatchObject({ status: 409, body: { id: first.body.id, openedAt: '2026-12-17T08:00:00.000Z' } });
    expect(conflict.body.message).toContain(first.body.id);
    expect((await post('/v1/cash-sessions/current', undefined, undefined, 'GET')).body).toMatchObject({ id: first.body.id });
  });

  test('a shift seeded through the control interface is the current one of its till', async () => {
    await sim.control('POST', '/records/cashSessions', { id: 'turno-viejo', terminalId: TEST_TERMINAL, status: 'open', openedAt: '2026-12-16T07:00:00.000Z' });
    expect((await open('t-1')).body).toMatchObject({ id: 'turno-viejo', openedAt: '2026-12-16T07:00:00.000Z' });
    const current = await post(`/v1/cash-sessions/current?terminalId=${TEST_TERMINAL}`, undefined, undefined, 'GET');
    expect(current.body.id).toBe('turno-viejo');
  });

  test('movements and the close go to the shift, once per key; a closed shift takes neither again', async () => {
    const { body: shift } = await open('t-1');
    const deposit = { clientUuid: 'm-1', type: 'deposit', paymentMethod: 'EFECTIVO_USD', amountUsd: 10, amountBs: 0 };
    expect((await post(`/v1/cash-sessions/${shift.id}/movements`, deposit, 'm-1')).status).toBe(201);
    await post(`/v1/cash-sessions/${shift.id}/movements`, deposit, 'm-1');
    const closed = await post(`/v1/cash-sessions/${shift.id}/close`, { closingDeclaredUsd: 30 }, 'c-1');
    expect(closed).toMatchObject({ status: 200, body: { id: shift.id, status: 'closed' } });
    expect((await post(`/v1/cash-sessions/${shift.id}/close`, {}, 'c-1')).status).toBe(200);
    expect(await post(`/v1/cash-sessions/${shift.id}/close`, {}, 'c-2')).toMatchObject({ status: 409, body: { message: 'El turno ya está cerrado.' } });
    expect((await post(`/v1/cash-sessions/${shift.id}/movements`, { ...deposit, clientUuid: 'm-2' }, 'm-2')).status).toBe(409);
    const all = await records();
    expect(all.cashMovements).toEqual([expect.objectContaining({ sessionId: shift.id, clientUuid: 'm-1', amountUsd: 10 })]);
    expect(all.cashCloses).toEqual([expect.objectContaining({ sessionId: shift.id, closingDeclaredUsd: 30 })]);
  });

  test.each([
    { path: '/v1/cash-sessions/no-existe/movements', body: { clientUuid: 'm-1' }, status: 404, message: 'El turno no existe en el servidor.' },
    { path: '/v1/cash-sessions/no-existe/close', body: {}, status: 404, message: 'El turno no existe en el servidor.' },
    { path: '/v1/cash-sessions/no-existe/movements', body: { amountUsd: 1 }, status: 422, message: 'Falta clientUuid en el movimiento de caja.' },
  ])('$path with $body: $status', async ({ path, body, status, message }) => {
    expect(await post(path, body, 'k')).toMatchObject({ status, body: { message } });
  });
});

describe('customers', () => {
  const ana = { id: 'local-1', documentType: 'V', documentNumber: '12345678', fullName: 'Ana Pérez' };

  test('a new customer gets a server id of its own, once per key; restore and clinical edits reach it', async () => {
    const created = await post('/v1/customers', ana, 'local-1');
    expect(created.status).toBe(201);
    expect(created.body.id).not.toBe('local-1');
    expect((await post('/v1/customers', ana, 'local-1')).body.id).toBe(created.body.id);
    const id = created.body.id as string;
    expect(await post(`/v1/customers/${id}/restore`, undefined, 'local-1', 'PATCH')).toMatchObject({ status: 200, body: { id, isActive: true } });
    expect(await post(`/v1/customers/${id}`, { allergies: ['aspirina'] }, 'local-1', 'PUT')).toMatchObject({ status: 200, body: { id, allergies: ['aspirina'] } });
    // A later edit of the same customer comes under the same key (the customer's id): it still applies.
    expect(await post(`/v1/customers/${id}`, { allergies: ['penicilina'] }, 'local-1', 'PUT')).toMatchObject({ status: 200, body: { id, allergies: ['penicilina'] } });
    const all = await records();
    expect(all.customers).toEqual([expect.objectContaining({ id, localId: 'local-1', documentNumber: '12345678', allergies: ['penicilina'] })]);
    expect(all.customerUpdates?.map((u) => u.allergies)).toEqual([['aspirina'], ['penicilina']]);
  });

  test.each([
    { method: 'POST', path: '/v1/customers', body: { documentType: 'V', documentNumber: '1' }, status: 422, message: 'Falta fullName en el cliente.' },
    { method: 'PATCH', path: '/v1/customers/nadie/restore', body: undefined, status: 404, message: 'Cliente no encontrado.' },
    { method: 'PUT', path: '/v1/customers/nadie', body: {}, status: 404, message: 'Cliente no encontrado.' },
  ])('$method $path: $status', async ({ method, path, body, status, message }) => {
    expect(await post(path, body, undefined, method)).toMatchObject({ status, body: { message } });
  });

  test('a deleted customer seeded through the control interface is restored', async () => {
    await sim.control('POST', '/records/customers', { ...ana, id: 'c-9', isActive: false, deletedAt: '2026-12-01T00:00:00.000Z' });
    expect((await post('/v1/customers/c-9/restore', undefined, undefined, 'PATCH')).body).toMatchObject({ isActive: true, deletedAt: null });
  });
});

describe('prescriptions, quotes, Z reports and notes', () => {
  test('a prescription keeps the till ids; a quote gets the server id and number; each once per key', async () => {
    const recipe = await post('/v1/prescriptions', { id: 'r-1', items: [{ id: 'r-1-i' }] }, 'r-1');
    expect(recipe.body.id).toBe('r-1');
    const quote = await post('/v1/quotes', { branchId: TEST_BRANCH, provisionalNumber: 'COT-7' }, 'q-local');
    expect(quote.body).toMatchObject({ id: expect.any(String), quoteNumber: expect.stringMatching(/^COT-/) });
    expect(quote.body.id).not.toBe('q-local');
    await post('/v1/prescriptions', { id: 'r-1' }, 'r-1');
    await post('/v1/quotes', { branchId: TEST_BRANCH }, 'q-local');
    const all = await records();
    expect([all.prescriptions?.length, all.quotes?.length]).toEqual([1, 1]);
  });

  test('a Z report needs its serial and number and is kept once per key', async () => {
    expect(await post('/v1/fiscal-z-reports', { machineSerial: 'Z1A' }, 'Z1A:3')).toMatchObject({ status: 422, body: { message: 'Falta zNumber en el reporte Z.' } });
    const z = { machineSerial: 'Z1A', zNumber: 3, totalBs: 100 };
    await post('/v1/fiscal-z-reports', z, 'Z1A:3');
    await post('/v1/fiscal-z-reports', z, 'Z1A:3');
    expect((await records()).zReports).toEqual([expect.objectContaining(z)]);
  });

  test('a debit note and an emitted server note are registered', async () => {
    await post('/v1/fiscal-notes/debit-pos', { numero: '00000003', cashSessionId: 's-1' }, 'nd-1');
    await post('/v1/fiscal-notes/n-7/emit', { numero: '00000004' }, 'mark-emitted:n-7');
    const all = await records();
    expect(all.debitNotes).toEqual([expect.objectContaining({ numero: '00000003' })]);
    expect(all.emittedNotes).toEqual([expect.objectContaining({ noteId: 'n-7', numero: '00000004' })]);
  });
});

describe('receivable payments', () => {
  test('the answer applies the amounts and carries the credit and notes set through the control interface', async () => {
    const body = { clientUuid: 'a-1', amountUsd: 5, amountBs: 200, exchangeRate: 40 };
    expect((await post('/v1/accounts-receivable/pos-payment', body, 'a-1')).body).toMatchObject({ appliedUsd: 5, appliedBs: 200, excedenteUsd: 0, fxNoteIds: [] });
    await sim.control('POST', '/pos-payment-answer', { excedenteUsd: 3.5, fxNoteIds: ['nd-1', 'nd-2'] });
    const answer = await post('/v1/accounts-receivable/pos-payment', { ...body, clientUuid: 'a-2' }, 'a-2');
    expect(answer.body).toMatchObject({ excedenteUsd: 3.5, fxNoteIds: ['nd-1', 'nd-2'] });
    await sim.control('POST', '/reset');
    expect((await post('/v1/accounts-receivable/pos-payment', body, 'a-1')).body).toMatchObject({ excedenteUsd: 0, fxNoteIds: [] });
  });
});

describe('journals', () => {
  const charge = (id: string, rev = 1) => ({ id, clientUuid: `v-${id}`, amountBs: 100 * rev, status: 'approved' });

  test('card charges, batches, authorisations and emissions are kept once by their key; a newer revision replaces', async () => {
    const upload = { autorizaciones: [{ id: 'au-1', permiso: 'pos.void' }], cobros: [charge('c-1'), charge('c-2')], lotes: [{ id: 'l-1' }], emisiones: [{ clientUuid: 'e-1', estado: 'confirmada' }] };
    expect(await post('/v1/control-de-caja/sincronizar', upload)).toMatchObject({ status: 200, body: { recibidos: { cobros: 2, lotes: 1, autorizaciones: 1, emisiones: 1 } } });
    await post('/v1/control-de-caja/sincronizar', { ...upload, cobros: [charge('c-1', 2)] });
    const all = await records();
    expect(all.cardCharges).toEqual([expect.objectContaining({ id: 'c-1', amountBs: 200 }), expect.objectContaining({ id: 'c-2', amountBs: 100 })]);
    expect([all.cardBatches?.length, all.authorizations?.length, all.emissions?.length]).toEqual([1, 1, 1]);
  });

  test('the snapshots of parked sales and of the queues are kept each time they come', async () => {
    await post('/v1/control-de-caja/sincronizar', { autorizaciones: [], cobros: [], lotes: [], parqueadas: [{ id: 'p-1' }], cola: { ventas: 2, desde: null } });
    await post('/v1/control-de-caja/sincronizar', { autorizaciones: [], cobros: [], lotes: [], parqueadas: [] });
    const all = await records();
    expect(all.parkedSalesSnapshots).toEqual([expect.objectContaining({ parqueadas: [{ id: 'p-1' }] }), expect.objectContaining({ parqueadas: [] })]);
    expect(all.queueSummaries).toEqual([expect.objectContaining({ ventas: 2, desde: null })]);
  });

  test('bills are kept once by id with the fields sent', async () => {
    const bill = { id: 'b-1', cashSessionId: 's-1', currency: 'USD', denomination: 20, direction: 'in', occurredAt: '2025-01-02T03:04:05.000Z' };
    await post('/v1/cash-bills/sync', { bills: [bill, { ...bill, id: 'b-2' }] });
    await post('/v1/cash-bills/sync', { bills: [bill] });
    expect((await records()).cashBills).toEqual([expect.objectContaining(bill), expect.objectContaining({ id: 'b-2' })]);
  });

  test.each([
    { path: '/v1/cash-bills/sync', body: { bills: [{ id: 'b-1' }, { currency: 'USD' }] }, message: 'Falta id en el billete 2.' },
    { path: '/v1/cash-bills/sync', body: {}, message: '«bills» debe ser una lista.' },
    { path: '/v1/control-de-caja/sincronizar', body: { cobros: [charge('c-1'), { id: '' }] }, message: 'Falta id en el cobro con tarjeta 2.' },
    { path: '/v1/control-de-caja/sincronizar', body: { emisiones: [{ id: 'e-1' }] }, message: 'Falta clientUuid en la emisión 1.' },
    { path: '/v1/control-de-caja/sincronizar', body: { cola: [] }, message: '«cola» debe ser un objeto.' },
  ])('a batch with a row missing its key is refused whole: $message', async ({ path, body, message }) => {
    expect(await post(path, body)).toMatchObject({ status: 422, body: { message } });
    expect(await records()).toEqual({});
  });

  test('a fault on one charge id refuses every batch holding it and no other', async () => {
    await sim.arm({ route: 'POST /v1/control-de-caja/sincronizar', bodyIncludes: '"c-4"', status: 422, body: { message: 'Cobro duplicado' } });
    const send = (ids: string[]) => post('/v1/control-de-caja/sincronizar', { autorizaciones: [], lotes: [], cobros: ids.map((id) => charge(id)) });
    expect((await send(['c-1', 'c-4'])).status).toBe(422);
    expect((await send(['c-1', 'c-2'])).status).toBe(200);
    expect((await send(['c-4'])).body.message).toBe('Cobro duplicado');
    expect((await records()).cardCharges?.map((c) => c.id)).toEqual(['c-1', 'c-2']);
  });
});
