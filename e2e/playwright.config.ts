// End-to-end tests: Debian's Chromium against the test host (the real host
// runtime and services over HTTP on loopback). Playwright never downloads a
// browser here; each context gets a fresh profile of its own.
import { defineConfig } from '@playwright/test';

export default defineConfig({
  testDir: '.',
  testMatch: '**/*.spec.ts',
  // The window suite's files are node:test files run by their own command (npm run
  // e2e:window); loading them here would start their windows inside Playwright's workers.
  testIgnore: ['window/**'],
  outputDir: '../test-results',
  globalSetup: './global-setup.ts',
  timeout: 60_000,
  expect: { timeout: 10_000 },
  fullyParallel: true, // every test has a host and folders of its own
  workers: 2,
  retries: 0,
  reporter: 'list',
  use: {
    browserName: 'chromium',
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
