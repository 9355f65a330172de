// The update-server simulator on 127.0.0.1: "/latest.json" (the manifest) and
// "/packages/<file>", signed with a key pair made at start. The control interface
// ("POST /__control/offer") changes the offered version and arms a fault: a
// tampered package, another key, a missing or malformed signature.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { makeBuildPackage } from './package';
import { makeSigningKey, publicKeySetting, signPackage, type SigningKey } from './signing';

export type UpdateFault = 'tampered-package' | 'other-key' | 'other-key-same-id' | 'no-signature' | 'malformed-signature';
export const UPDATE_FAULTS: readonly UpdateFault[] = [
  'tampered-package',
  'other-key',
  'other-key-same-id',
  'no-signature',
  'malformed-signature',
];

export interface Offer {
  version: string;
  notes?: string;
  fault?: UpdateFault | null;
  /** The package's VERSION, when a test offers an old build under a new number. */
  packageVersion?: string;
}

export interface UpdateServer {
  /** "http://127.0.0.1:PORT" */
  readonly url: string;
  /** The host's endpoint setting: url + "/latest.json". */
  readonly endpoint: string;
  /** The host's public-key setting for this server's key. */
  readonly publicKey: string;
  offer(next: Offer): void;
  /** Request paths served, in order (the control interface excluded). */
  readonly requests: string[];
  close(): Promise<void>;
}

/** The manifest's platform key of the machine the host runs on ("linux-x86_64"). */
export function platformKey(): string {
  const os = process.platform === 'win32' ? 'windows' : process.platform;
  const arch = process.arch === 'x64' ? 'x86_64' : process.arch === 'arm64' ? 'aarch64' : process.arch;
  return `${os}-${arch}`;
}

interface Published {
  manifest: unknown;
  packages: Map<string, Buffer>;
}

function publish(url: string, key: SigningKey, offer: Offer): Published {
  const file = `velto-${offer.version}-${platformKey()}.tar.gz`;
  const pkg = makeBuildPackage(offer.packageVersion ?? offer.version);
  let signature: string | undefined = signPackage(key, pkg);
  let served = pkg;
  switch (offer.fault ?? null) {
    case 'tampered-package':
      served = Buffer.from(pkg);
      served.writeUInt8(served.readUInt8(served.length >> 1) ^ 0x01, served.length >> 1);
      break;
    case 'other-key':
      signature = signPackage(makeSigningKey(), pkg);
      break;
    case 'other-key-same-id':
      signature = signPackage(makeSigningKey(), pkg, key.keyId);
      break;
    case 'no-signature':
      signature = undefined;
      break;
    case 'malformed-signature':
      signature = Buffer.from('untrusted comment: x\nno es base64\n').toString('base64');
      break;
    case null:
      break;
  }
  if (offer.fault) console.error(`[update-sim] falla armada: ${offer.fault} (versión ${offer.version})`);
  return {
    manifest: {
      version: offer.version,
      notes: offer.notes ?? `Versión ${offer.version}`,
      pub_date: new Date().toISOString(),
      platforms: { [platformKey()]: { url: `${url}/packages/${file}`, ...(signature ? { signature } : {}) } },
    },
    packages: new Map([[file, served]]),
  };
}

function send(res: ServerResponse, status: number, body: Buffer | string, type: string): void {
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

async function readBody(req: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  for await (const chunk of req) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks).toString('utf8');
}

export async function startUpdateServer(first: Offer, port = 0): Promise<UpdateServer> {
  const key = makeSigningKey();
  const requests: string[] = [];
  let published: Published | null = null;
  let url = '';

  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    if (req.method === 'POST' && path === '/__control/offer') {
      void readBody(req).then((text) => {
        try {
          published = publish(url, key, JSON.parse(text) as Offer);
          send(res, 200, '{}', 'application/json');
        } catch (error) {
          send(res, 400, JSON.stringify({ message: String(error) }), 'application/json');
        }
      });
      return;
    }
    requests.push(path);
    if (req.method !== 'GET' || !published) return send(res, 404, 'not found', 'text/plain');
    if (path === '/latest.json') return send(res, 200, JSON.stringify(published.manifest), 'application/json');
    const pkg = path.startsWith('/packages/') ? published.packages.get(path.slice('/packages/'.length)) : undefined;
    if (pkg) return send(res, 200, pkg, 'application/gzip');
    send(res, 404, 'not found', 'text/plain');
  });

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve());
  });
  url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  published = publish(url, key, first);

  return {
    url,
    endpoint: `${url}/latest.json`,
    publicKey: publicKeySetting(key),
    offer: (next) => {
      published = publish(url, key, next);
    },
    requests,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
