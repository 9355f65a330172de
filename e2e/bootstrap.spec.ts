// The reference data at a paired till's start-up, in Chromium through the test host,
// against the simulator's demo data: pos.db fills while the sign-in page is already up.
import { demoData } from '../simulators/backend/demo-data';
import { startTestBackend } from '../simulators/backend/testing';
import { pairTill, sql } from './fixtures/paired-till';
import { expect, startTestHost, tempHostFolders, test } from './fixtures/test-host';

test("a paired till's start-up against the demo data fills pos.db without holding the screen", async ({ page, request }) => {
  test.setTimeout(120_000);
  const demo = demoData();
  const till = demo.terminals[0]!;
  const sim = await startTestBackend(demo);
  const folders = tempHostFolders();
  const host = await startTestHost(folders, { env: { VELTO_BACKEND_URL: sim.url } });
  try {
    await pairTill({ host }, request, { apiKey: till.apiKey!, terminalId: till.id, branchId: till.branchId, terminalCode: till.code });
    // The run waits on the promotions (within the client's time limit), so it ends well after the screen is up.
    await sim.arm({ route: 'GET /v1/promotions', name: 'promociones lentas', delayMs: 8_000, times: 1 });
    await page.goto(`${host.url}&backend=${encodeURIComponent(sim.url)}`);

    await expect(page.getByRole('heading', { name: 'Inicie sesión' })).toBeVisible({ timeout: 30_000 });
    const screenUpAt = Date.now();
    await expect
      .poll(() => sql({ host }, request, "SELECT table_name FROM sync_metadata WHERE table_name IN ('products', 'local_branches', 'exchange_rates', 'promotions') ORDER BY table_name"), { timeout: 60_000 })
      .toEqual([{ table_name: 'exchange_rates' }, { table_name: 'local_branches' }, { table_name: 'products' }, { table_name: 'promotions' }]);
    const [run] = await sql({ host }, request, "SELECT last_pulled_at FROM sync_metadata WHERE table_name = 'products'");
    expect(Date.parse(String(run?.last_pulled_at))).toBeGreaterThan(screenUpAt);
    expect(await sql({ host }, request, 'SELECT COUNT(*) AS n FROM products')).toEqual([{ n: demo.products.length }]);
    expect(await sql({ host }, request, 'SELECT COUNT(*) > 0 AS some FROM inventory_lots')).toEqual([{ some: 1 }]);
    expect(await sql({ host }, request, "SELECT value FROM app_settings WHERE key = 'pos_caja_emparejada'")).toEqual([{ value: till.id }]);
    await expect(page.getByRole('heading', { name: 'Inicie sesión' })).toBeVisible();
  } finally {
    await host.stop();
    folders.dispose();
    await sim.close();
  }
});
