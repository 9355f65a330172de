// The pulled sets of the back-end simulator over real HTTP on loopback: the generated
// catalogue, the list answers the till pages through, and the demo's rows.
import { afterEach, describe, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startBackendServer, API_PREFIX, type BackendServer } from './server';
import { startTestBackend, TEST_TERMINAL_KEY, type TestBackend } from './testing';

let sim: TestBackend | undefined;
let demo: BackendServer | undefined;
afterEach(async () => {
  await sim?.close();
  await demo?.close();
  sim = demo = undefined;
});

async function get(base: string, path: string, key = TEST_TERMINAL_KEY): Promise<{ status: number; body: any }> {
  const response = await fetch(base + path, { headers: { 'X-Terminal-Api-Key': key } });
  return { status: response.status, body: await response.json() };
}

describe('generated catalogue', () => {
  test('the same seed gives the same rows; each product has one or two barcodes, some a scheduled price, and lots name them', async () => {
    sim = await startTestBackend();
    const pages = async () => {
      await sim!.control('POST', '/catalogue', { products: 50, lots: 80, seed: 3 });
      return (await get(sim!.apiUrl, '/v1/products?page=1&limit=1000')).body;
    };
    const first = await pages();
    const second = await pages();
    expect(second.data.map((p: any) => [p.id, p.currentPriceUsd, p.barcodes])).toEqual(first.data.map((p: any) => [p.id, p.currentPriceUsd, p.barcodes]));
    expect(first.total).toBe(50);
    expect(first.data.every((p: any) => p.barcodes.length >= 1 && p.barcodes.length <= 2)).toBe(true);
    expect(first.data.some((p: any) => p.proximosPrecios.length > 0)).toBe(true);
    const lots = (await get(sim.apiUrl, '/v1/inventory/stock-fefo/changes')).body;
    expect(lots.productIds).toBeNull();
    expect(lots.lots).toHaveLength(80);
    expect(new Set(lots.lots.map((l: any) => l.productId)).size).toBe(50);
  });

  test('pages and lots read after a change of rows show the change', async () => {
    sim = await startTestBackend();
    await sim.control('POST', '/catalogue', { products: 5, lots: 5, seed: 1 });
    const before = (await get(sim.apiUrl, '/v1/products?page=1&limit=2&isActive=true')).body;
    const { branchId } = (await get(sim.apiUrl, '/v1/inventory/stock-fefo/changes')).body.lots[0];
    await sim.control('POST', '/catalogue/rows', {
      products: [{ id: '0-primero', description: 'NUEVO', isActive: true }],
      lots: [{ id: 'lote-nuevo', productId: '0-primero', branchId, quantityAvailable: 3 }],
    });
    const after = (await get(sim.apiUrl, '/v1/products?page=1&limit=2&isActive=true')).body;
    expect(after.total).toBe(before.total + 1);
    expect(after.data[0].id).toBe('0-primero');
    expect((await get(sim.apiUrl, '/v1/inventory/stock-fefo/changes')).body.lots.map((l: any) => l.id)).toContain('lote-nuevo');
  });

  test('lists need the till\'s key and nothing more', async () => {
    sim = await startTestBackend();
    for (const path of ['/v1/products', '/v1/customers', '/v1/prescriptions', '/v1/sales/tickets', '/v1/inventory/stock-fefo/changes', '/v1/caja/ubicaciones']) {
      expect((await get(sim.apiUrl, path)).status, path).toBe(200);
      expect((await get(sim.apiUrl, path, 'otra-clave')).status, path).toBe(401);
    }
  });
});

describe('demo data', () => {
  test('products carry ingredients with ATC code and uses, barcodes and scheduled prices; customers, prescriptions, tickets and locations are there', async () => {
    demo = await startBackendServer(demoData(), 0);
    const base = demo.url + API_PREFIX;
    const key = 'demo-caja-01-clave-de-terminal';
    const products = (await get(base, '/v1/products?page=1&limit=1000&isActive=true', key)).body;
    expect(products.total).toBeGreaterThan(100);
    expect(products.asOf).toMatch(/^\d{4}-\d\d-\d\dT/);
    const acetaminofen = products.data.find((p: any) => p.description.startsWith('Acetaminofén'));
    expect(acetaminofen.activeIngredients[0]).toEqual({ name: 'Acetaminofén', atcCode: 'N02BE01', therapeuticUses: [{ name: 'Analgésico' }, { name: 'Antipirético' }] });
    expect(acetaminofen.barcodes[0]).toMatchObject({ isPrimary: true });
    expect(products.data.filter((p: any) => p.proximosPrecios.length).length).toBeGreaterThan(10);
    const customers = (await get(base, '/v1/customers?isActive=todos&afterId=00000000-0000-0000-0000-000000000000&limit=1000', key)).body;
    expect(customers.siguiente).toBe('');
    expect(customers.data.find((c: any) => c.allergies === 'Penicilina')?.clinicalConditions).toHaveLength(1);
    expect((await get(base, '/v1/prescriptions?status=active', key)).body.total).toBe(1);
    expect((await get(base, '/v1/sales/tickets?page=1&limit=100', key)).body.total).toBe(3);
    const locations = (await get(base, '/v1/caja/ubicaciones', key)).body;
    expect(locations.productos.length).toBe(products.total);
    expect((await get(base, `/v1/caja/ubicaciones?huella=${locations.huella}`, key)).body).toEqual({ sinCambios: true, huella: locations.huella });
  });
});
