// The card-charge reliability run: one long Playwright test through the test host, the
// simulated card agent and pin pad (not part of CI's test command; README.md beside this).
import { defineConfig } from '@playwright/test';
import base from '../../e2e/playwright.config';

export default defineConfig({
  ...base,
  testDir: '.',
  testMatch: 'run.ts',
  outputDir: '../../test-results/bench-card-charges',
  globalSetup: '../../e2e/global-setup.ts',
  timeout: 45 * 60_000,
  fullyParallel: false,
  workers: 1,
});
