// Before any test: the page must be built, and the test host is started once so
// that its build (which packs dist/) happens here, not in two workers at once.
import { existsSync } from 'node:fs';
import { DIST_DIR, startTestHost, tempHostFolders } from './fixtures/test-host';

export default async function globalSetup(): Promise<void> {
  if (!existsSync(`${DIST_DIR}/index.html`)) {
    throw new Error(`No page build in ${DIST_DIR}: run "npm run build" before the end-to-end tests.`);
  }
  const folders = tempHostFolders();
  const host = await startTestHost(folders, { startTimeoutMs: 20 * 60_000 });
  await host.stop();
  folders.dispose();
}
