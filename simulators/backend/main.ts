// Starts the back-end simulator: `npx tsx simulators/backend/main.ts --port N`.
// Standard output carries one line, VELTO_BACKEND_URL=http://127.0.0.1:N, once it
// listens; the rest (the demo's pairing code, faults) goes to stderr.
import { DEMO_PAIRING_CODE, DEMO_SECOND_PAIRING_CODE, demoData } from './demo-data';
import { startBackendServer } from './server';

function portArgument(argv: string[]): number {
  const i = argv.indexOf('--port');
  if (i < 0) return 8787;
  const text = argv[i + 1] ?? '';
  const port = Number(text);
  if (!/^\d+$/.test(text) || port > 65535) {
    console.error(`backend-sim: --port needs a port number (0-65535), got "${text}"`);
    process.exit(2);
  }
  return port;
}

async function main(): Promise<void> {
  const seed = demoData(new Date(), { bankServices: true });
  const server = await startBackendServer(seed, portArgument(process.argv.slice(2)));
  console.error(
    `[backend-sim] datos de demostración: ${seed.products.length} productos, ${seed.lots.length} lotes, ` +
      `${seed.users.length} usuarios (claves en docs/demo.md)`,
  );
  console.error(`[backend-sim] código de emparejamiento: ${DEMO_PAIRING_CODE} (CAJA-01), ${DEMO_SECOND_PAIRING_CODE} (CAJA-02)`);
  process.stdout.write(`VELTO_BACKEND_URL=${server.url}\n`);
  const stop = () => void server.close().then(() => process.exit(0));
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

main().catch((error: unknown) => {
  console.error('backend-sim: could not start:', error instanceof Error ? error.message : error);
  process.exit(1);
});
