// The branch tray over real HTTP: two tills of one branch leave, see, take and get back a sale.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { startTestBackend, TEST_OTHER_KEY, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend();
});
afterEach(() => sim.close());

const TRAY = '/v1/control-de-caja/bandeja';
const first = (method: string, path: string, body?: unknown) => sim.asTill(method, path, body);
const second = (method: string, path: string, body?: unknown) => sim.asTill(method, path, body, TEST_OTHER_KEY);

function sale(id: string, over: Record<string, unknown> = {}) {
  const lines = [{ productId: 'p-1', name: 'Gasa', unitPrice: 10, quantity: 2, discount: 0, manualDiscount: 0.1, discountAuthorizedByName: 'Ana', discountAuthorizedAt: '2026-12-17T14:05:00.000Z' }];
  return {
    cajeroId: 'u-1', cashierName: 'Cajera de Prueba', createdAt: '2026-12-17T14:00:00.000Z', customerDoc: null, customerName: null,
    docRef: 'SRA CAMISA ROJA', id, itemCount: 2, nota: 'Paga con punto', totalUsd: 18,
    venta: { context: { volvioDeLaBandeja: null }, createdAt: '2026-12-17T14:00:00.000Z', customer: null, docRef: 'SRA CAMISA ROJA', lines, payments: [] },
    ...over,
  };
}

test('a sale left by one till waits for every till of the branch; the first that takes it keeps it', async () => {
  expect((await first('POST', TRAY, sale('s-1'))).status).toBe(201);
  const seenByOther = (await second('GET', TRAY)).body;
  expect(seenByOther.enEspera).toEqual([expect.objectContaining({
    id: 's-1', referencia: 'SRA CAMISA ROJA', deEstaCaja: false, caja: 'Caja de prueba', dejadaPor: 'Cajera de Prueba', productos: 2,
    nota: 'Paga con punto', totalUsd: 18, autorizaciones: [expect.objectContaining({ tipo: 'descuento', producto: 'Gasa', autorizadoPor: 'Ana' })],
  })]);
  expect((await first('GET', TRAY)).body).toMatchObject({ enEspera: [{ deEstaCaja: true }], dejadasPorEstaCaja: ['s-1'], horasEnLaBandeja: 12 });

  const taken = await second('POST', `${TRAY}/s-1/tomar`, { cajeroId: 'u-2' });
  expect(taken.status).toBe(200);
  expect(taken.body.venta.lines).toHaveLength(1);
  expect((await second('POST', `${TRAY}/s-1/tomar`, { cajeroId: 'u-2' })).body).toEqual(taken.body);
  expect(await first('POST', `${TRAY}/s-1/tomar`, { cajeroId: 'u-1' })).toMatchObject({ status: 409, body: { message: 'Otra caja ya tomó esta venta.' } });
  expect((await second('GET', TRAY)).body).toMatchObject({ enEspera: [], tomadasPorEstaCaja: ['s-1'] });
  expect((await first('GET', TRAY)).body).toMatchObject({ dejadasPorEstaCaja: ['s-1'], devueltas: [] });
});

test('a sale nobody took goes back to its till, out of the left list, until the till picks it up', async () => {
  await first('POST', TRAY, sale('s-2'));
  await sim.control('POST', '/bandeja', { horasEnLaBandeja: 0 });
  const back = (await first('GET', TRAY)).body;
  expect(back).toMatchObject({ enEspera: [], dejadasPorEstaCaja: [], horasEnLaBandeja: 0 });
  expect(back.devueltas).toEqual([expect.objectContaining({ id: 's-2', referencia: 'SRA CAMISA ROJA', nota: 'Paga con punto', vencidaAt: expect.any(String) })]);
  expect((await second('POST', `${TRAY}/s-2/tomar`, {})).status).toBe(409);
  expect((await second('POST', `${TRAY}/s-2/recoger`, {})).status).toBe(409);
  expect((await first('POST', `${TRAY}/s-2/recoger`, {})).status).toBe(200);
  expect((await first('GET', TRAY)).body.devueltas).toEqual([]);
});

test('closing the shift a sale was left under sends it back', async () => {
  const shift = (await first('POST', '/v1/cash-sessions/open', { openingAmountUsd: 0 })).body;
  await first('POST', TRAY, sale('s-3'));
  expect((await first('GET', TRAY)).body.devueltas).toEqual([]);
  await first('POST', `/v1/cash-sessions/${String(shift.id)}/close`, {});
  expect((await first('GET', TRAY)).body.devueltas).toEqual([expect.objectContaining({ id: 's-3' })]);
});

test.each([
  { name: 'with payments', body: sale('s-4', { venta: { ...sale('s-4').venta, payments: [{ method: 'EFECTIVO_USD', amountUSD: 5 }] } }), status: 409 },
  { name: 'without lines', body: sale('s-5', { venta: { ...sale('s-5').venta, lines: [] } }), status: 422 },
  { name: 'without an id', body: sale(''), status: 422 },
])('a sale $name is refused', async ({ body, status }) => {
  expect((await first('POST', TRAY, body)).status).toBe(status);
  expect((await first('GET', TRAY)).body.enEspera).toEqual([]);
});

test('the tray hours must be a number of 0 or more', async () => {
  await expect(sim.control('POST', '/bandeja', { horasEnLaBandeja: -1 })).rejects.toThrow(/400/);
});
