// Page and simulator unit tests (Vitest). End-to-end tests live in e2e/ (Playwright).
import { defineConfig } from 'vitest/config';

// Money and dates follow America/Caracas whatever the machine's zone: run the
// tests far from it so a stray local-time call shows.
process.env.TZ = 'Asia/Tokyo';

export default defineConfig({
  test: {
    include: ['page/**/*.test.{ts,tsx}', 'simulators/**/*.test.ts', 'tools/**/*.test.ts'],
    environment: 'node',
    testTimeout: 20_000,
    setupFiles: ['tools/vitest/setup.ts'],
  },
});
