// Wireless card-terminal closes on the simulator over real HTTP: the summary of
// what the branch charged with a terminal since its last close, a close kept once
// by its form id and compared to the half cent, refusals that keep nothing; and
// the demo till's card terminals and payment services.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startTestBackend, TEST_OTHER_KEY, TEST_TERMINAL_KEY, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend();
});
afterEach(() => sim.close());

const call = (method: string, path: string, body?: unknown, key = TEST_TERMINAL_KEY) => sim.asTill(method, path, body, key);

const SUMMARY = '/v1/control-de-caja/lote-del-punto/PUNTO%201';
const CLOSE = '/v1/control-de-caja/lote-del-punto';

async function sellWithCard(clientUuid: string, payments: { amountBs: number; cardType: string; posTerminalCode: string }[]) {
  const sale = { clientUuid, payments: payments.map((p) => ({ paymentMethod: 'TDD', amountUsd: p.amountBs / 40, ...p })) };
  expect((await call('POST', '/v1/sales/tickets', sale)).status).toBe(201);
}

const closeOf = (id: string, debitoBs: number, creditoBs: number, lote = '7') =>
  ({ cantidad: 3, creditoBs, debitoBs, lote, cajeroId: 'u-1', id, metodo: 'PUNTO 1' });

describe('wireless terminal closes', () => {
  test('the summary adds up the branch\'s charges with that terminal since its last close', async () => {
    expect((await call('GET', SUMMARY)).body).toEqual({ sistema: { cobros: 0, creditoBs: 0, debitoBs: 0 }, desde: null, ultimoLote: null });
    await sellWithCard('s-1', [{ amountBs: 600, cardType: 'debito', posTerminalCode: 'PUNTO 1' }, { amountBs: 400.25, cardType: 'credito', posTerminalCode: 'PUNTO 1' }]);
    // Another till of the branch counts too; another terminal does not.
    await sellWithCard('s-2', [{ amountBs: 10, cardType: 'debito', posTerminalCode: 'PUNTO 1' }]);
    await call('POST', '/v1/sales/tickets', { clientUuid: 's-3', payments: [{ paymentMethod: 'TDD', amountUsd: 1, amountBs: 40, cardType: 'debito', posTerminalCode: 'OTRO' }] }, TEST_OTHER_KEY);
    expect((await call('GET', SUMMARY)).body.sistema).toEqual({ cobros: 3, creditoBs: 400.25, debitoBs: 610 });

    const closed = await call('POST', CLOSE, closeOf('f-1', 610, 400.25));
    expect(closed.status).toBe(200);
    const after = (await call('GET', SUMMARY)).body;
    expect(after).toMatchObject({ sistema: { cobros: 0, creditoBs: 0, debitoBs: 0 }, ultimoLote: '7' });
    expect(typeof after.desde).toBe('string');
  });

  test.each([
    { name: 'squares', debit: 600, credit: 400, cuadra: true, torcido: false, total: 0 },
    { name: 'squares with the split crossed', debit: 500, credit: 500, cuadra: true, torcido: true, total: 0 },
    { name: 'a cent off does not square', debit: 600.01, credit: 400, cuadra: false, torcido: false, total: 0.01 },
    { name: 'short', debit: 590, credit: 400, cuadra: false, torcido: false, total: -10 },
  ])('a close is compared with the system to the half cent: $name', async ({ debit, credit, cuadra, torcido, total }) => {
    await sellWithCard('s-1', [{ amountBs: 600, cardType: 'debito', posTerminalCode: 'PUNTO 1' }, { amountBs: 400, cardType: 'credito', posTerminalCode: 'PUNTO 1' }]);
    const { body } = await call('POST', CLOSE, closeOf('f-1', debit, credit));
    expect(body).toMatchObject({ lote: '7', desde: null, sistemaCobros: 2, sistemaCreditoBs: 400, sistemaDebitoBs: 600 });
    expect(body.comparacion).toMatchObject({ cuadra, desgloseTorcido: torcido, totalBs: total });
  });

  test('the same form id closes once: sent again it answers the first answer and keeps one record', async () => {
    await sellWithCard('s-1', [{ amountBs: 100, cardType: 'debito', posTerminalCode: 'PUNTO 1' }]);
    const first = await call('POST', CLOSE, closeOf('f-1', 100, 0));
    await sellWithCard('s-2', [{ amountBs: 50, cardType: 'debito', posTerminalCode: 'PUNTO 1' }]);
    const again = await call('POST', CLOSE, closeOf('f-1', 100, 0));
    expect(again).toEqual(first);
    const records = (await sim.control('GET', '/records')) as Record<string, unknown[]>;
    expect(records.wirelessBatchCloses).toHaveLength(1);
  });

  test.each([
    { name: 'no id', body: { ...closeOf('', 1, 1) } },
    { name: 'a batch with letters', body: closeOf('f-1', 1, 1, '7A') },
    { name: 'an amount with three decimals', body: closeOf('f-1', 1.234, 1) },
    { name: 'a negative amount', body: closeOf('f-1', -1, 1) },
    { name: 'a count that is not whole', body: { ...closeOf('f-1', 1, 1), cantidad: 2.5 } },
  ])('a close with $name is refused with 400 and keeps nothing', async ({ body }) => {
    const refused = await call('POST', CLOSE, body);
    expect(refused.status).toBe(400);
    expect(typeof refused.body.message).toBe('string');
    expect((await call('GET', SUMMARY)).body.desde).toBeNull();
  });
});

test('the demo tills charge cards on a pin pad: a terminal driven by "sitef", a wireless one, and "pinpad" among the services', async () => {
  await sim.close();
  sim = await startTestBackend(demoData(new Date('2026-12-17T15:00:00Z')));
  const call = (method: string, path: string) => sim.asTill(method, path, undefined, 'demo-caja-01-clave-de-terminal');
  const methods = (await call('GET', '/v1/payment-methods?activeOnly=true')).body.data as Record<string, unknown>[];
  const terminals = methods.filter((m) => m.kind === 'punto_venta').map((m) => ({ code: m.code, posDriver: m.posDriver }));
  expect(terminals).toEqual([{ code: 'PUNTO_PINPAD', posDriver: 'sitef' }, { code: 'PUNTO_INALAMBRICO', posDriver: null }]);
  expect(methods.filter((m) => m.code === 'TDD' || m.code === 'TDC').map((m) => m.kind)).toEqual(['tarjeta', 'tarjeta']);
  expect((await call('GET', '/v1/payment-providers/mi-caja')).body).toMatchObject({ proveedor: { clave: 'sitef' }, servicios: ['pinpad'] });
});
