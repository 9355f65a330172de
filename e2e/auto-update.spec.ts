// The update check through the real root: the test host's updater pointed at the
// update-server simulator and its key. A newer signed build is installed beside
// the running one and offered with a restart; a tampered package or another key
// installs nothing and only logs "[auto-update]". Also F11 and full screen.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { ConsoleMessage, Page } from '@playwright/test';
import { startUpdateServer, type UpdateFault, type UpdateServer } from '../simulators/update-server/server';
import { startTestHost, tempHostFolders, test as base, expect, type TestHost } from './fixtures/test-host';

const NEWER = '99.0.0';

interface UpdateFixture {
  server: UpdateServer;
  /** A host over fresh folders whose updater trusts the server's key; started by the test. */
  startHost(): Promise<TestHost>;
  /** <config>/com.quorvane.pos/updates */
  updatesDir: string;
}

const test = base.extend<{ updates: UpdateFixture }>({
  updates: async ({}, use) => {
    const server = await startUpdateServer({ version: NEWER });
    const folders = tempHostFolders();
    let host: TestHost | undefined;
    try {
      await use({
        server,
        updatesDir: join(folders.appConfigDir, 'updates'),
        startHost: async () => {
          host = await startTestHost(folders, {
            env: { VELTO_UPDATE_ENDPOINT: server.endpoint, VELTO_UPDATE_PUBKEY: server.publicKey },
          });
          return host;
        },
      });
    } finally {
      await host?.stop();
      folders.dispose();
      await server.close();
    }
  },
});

const entries = (dir: string): string[] => (existsSync(dir) ? readdirSync(dir).sort() : []);

/** Resolves with the first "[auto-update]" line the page logs. */
function autoUpdateLog(page: Page): Promise<ConsoleMessage> {
  return page.waitForEvent('console', { predicate: (m) => m.text().startsWith('[auto-update]') });
}

test('a newer signed build is installed beside the running one and offered with "Reiniciar ahora"', async ({ updates, page }) => {
  const host = await updates.startHost();
  await page.goto(host.url);

  const toast = page.locator('[data-sonner-toast]').filter({ hasText: `Actualización ${NEWER} lista` });
  await expect(toast).toBeVisible();
  await expect(toast).toContainText('Reinicie el POS para aplicar los cambios.');
  expect(readFileSync(join(updates.updatesDir, NEWER, 'VERSION'), 'utf8').trim()).toBe(NEWER);
  expect(JSON.parse(readFileSync(join(updates.updatesDir, 'launch.json'), 'utf8'))).toEqual({ version: NEWER, dir: NEWER });
  expect(updates.server.requests.filter((p) => p === '/latest.json')).toHaveLength(1);

  // The restart goes through the process service: the host starts over on a new
  // address and the old one is closed: a connection there is refused, not left
  // hanging by a listening socket the new process inherited.
  const answers = () =>
    fetch(`${host.origin}/`, { signal: AbortSignal.timeout(2_000) }).then(
      () => 'responde',
      (e: Error & { cause?: { code?: string } }) => (e.cause?.code === 'ECONNREFUSED' ? 'rechazada' : `colgada (${e.name})`),
    );
  expect(await answers()).toBe('responde');
  await toast.getByRole('button', { name: 'Reiniciar ahora' }).click();
  await expect.poll(answers, { timeout: 15_000 }).toBe('rechazada');
});

const refusals: { fault: UpdateFault; what: string }[] = [
  { fault: 'tampered-package', what: 'a tampered package' },
  { fault: 'other-key', what: 'a package signed with another key' },
  { fault: 'other-key-same-id', what: "another key posing under the build's key id" },
  { fault: 'no-signature', what: 'a manifest without signature' },
];

for (const { fault, what } of refusals) {
  test(`${what} installs nothing and only logs "[auto-update]"`, async ({ updates, page }) => {
    updates.server.offer({ version: NEWER, fault });
    const host = await updates.startHost();
    const logged = autoUpdateLog(page);
    await page.goto(host.url);

    expect((await logged).text()).toMatch(/^\[auto-update\] .*no se instaló\.$/);
    await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
    await expect(page.locator('[data-sonner-toast]')).toHaveCount(0);
    await expect(page.getByText(/actualizaci/i)).toHaveCount(0);
    expect(entries(updates.updatesDir)).toEqual([]);
  });
}

test('F11 toggles full screen through the window service and a reload restores the last choice', async ({ updates, page, request }) => {
  updates.server.offer({ version: '0.0.1' }); // nothing newer: no toast in the way
  const host = await updates.startHost();
  const fullscreen = async () => (await host.ipc(request, 'window|is_fullscreen')).ok;
  await page.goto(host.url);
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  expect(await fullscreen()).toBe(true); // the window starts full screen

  await page.keyboard.press('F11');
  await expect.poll(fullscreen).toBe(false);
  await expect.poll(() => page.evaluate(() => localStorage.getItem('pos.fullscreen'))).toBe('0');
  await page.keyboard.press('F11');
  await expect.poll(fullscreen).toBe(true);
  await page.keyboard.press('F11');
  await expect.poll(fullscreen).toBe(false);

  // A window that comes back full screen takes the stored choice at the next load.
  expect(await host.ipc(request, 'window|set_fullscreen', { value: true })).toEqual({ ok: null });
  await page.reload();
  await expect.poll(fullscreen).toBe(false);
});
