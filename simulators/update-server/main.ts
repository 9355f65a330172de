// Starts the update-server simulator: `npx tsx simulators/update-server/main.ts
// --port 8788 --version 1.0.9 [--fault tampered-package]`. Standard output carries
// the two test-host settings, VELTO_UPDATE_ENDPOINT=... and VELTO_UPDATE_PUBKEY=...
import { startUpdateServer, UPDATE_FAULTS, type UpdateFault } from './server';

function option(argv: string[], name: string): string | undefined {
  const i = argv.indexOf(name);
  return i < 0 ? undefined : argv[i + 1];
}

async function main(): Promise<void> {
  const argv = process.argv.slice(2);
  const portText = option(argv, '--port') ?? '8788';
  const port = Number(portText);
  if (!/^\d+$/.test(portText) || port > 65535) {
    console.error(`update-sim: --port needs a port number (0-65535), got "${portText}"`);
    process.exit(2);
  }
  const fault = option(argv, '--fault');
  if (fault !== undefined && !UPDATE_FAULTS.includes(fault as UpdateFault)) {
    console.error(`update-sim: --fault is one of ${UPDATE_FAULTS.join(', ')}`);
    process.exit(2);
  }
  const version = option(argv, '--version') ?? '1.0.9';
  const server = await startUpdateServer({ version, fault: (fault as UpdateFault | undefined) ?? null }, port);
  console.error(`[update-sim] ofrece la versión ${version} en ${server.endpoint}`);
  process.stdout.write(`VELTO_UPDATE_ENDPOINT=${server.endpoint}\nVELTO_UPDATE_PUBKEY=${server.publicKey}\n`);
  const stop = () => void server.close().then(() => process.exit(0));
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

main().catch((error: unknown) => {
  console.error('update-sim: could not start:', error instanceof Error ? error.message : error);
  process.exit(1);
});
