// httpFetch end to end: the page's wrapper over the real test host's bridge and its
// http service, against a card-agent stand-in on loopback that answers, drops or
// holds the request. The host's scope is moved to the stand-in (VELTO_CARD_AGENT_URL).
import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, beforeEach, expect, test, vi } from 'vitest';
import { HttpTransportError, httpFetch } from './http';

const REPO_ROOT = resolve(import.meta.dirname, '../..');
// The host CI built before Vitest, else another build named by VELTO_TEST_HOST, else the script.
const HOST_COMMAND =
  process.env.VELTO_TEST_HOST ??
  [join(REPO_ROOT, 'build/test/src/velto-test-host')].find((p) => existsSync(p)) ??
  join(REPO_ROOT, 'scripts/test-host');

type Behaviour = 'answer' | 'drop' | 'hold';

interface Seen {
  method: string;
  url: string;
  headers: http.IncomingHttpHeaders;
  body: string;
}

let behaviour: Behaviour = 'answer';
let seen: Seen[] = [];
let connections = 0;
let agent: http.Server;
let agentOrigin = '';
let host: ChildProcess;
let hostOrigin = '';
let token = '';
let root = '';

function listen(server: net.Server): Promise<number> {
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done((server.address() as net.AddressInfo).port)));
}

beforeAll(async () => {
  agent = http.createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk: string) => (body += chunk));
    req.on('end', () => {
      seen.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers, body });
      if (behaviour === 'drop') req.socket.destroy();
      else if (behaviour === 'answer') {
        const status = req.url === '/falla' ? 503 : 200;
        res.writeHead(status, { 'Content-Type': 'application/json', 'X-Agente': 'prueba' });
        res.end(JSON.stringify({ codigo: '00', eco: body }));
      }
      // 'hold': never answers; the socket closes with the server.
    });
  });
  agent.on('connection', () => (connections += 1));
  agentOrigin = `http://127.0.0.1:${await listen(agent)}`;

  root = mkdtempSync(join(tmpdir(), 'velto-http-'));
  host = spawn(HOST_COMMAND, [], {
    cwd: REPO_ROOT,
    env: { ...process.env, HOME: root, XDG_CONFIG_HOME: root, VELTO_CARD_AGENT_URL: agentOrigin },
    stdio: ['ignore', 'pipe', 'inherit'],
    detached: true,
  });
  const line = await new Promise<string>((done, fail) => {
    let out = '';
    host.stdout?.setEncoding('utf8');
    host.stdout?.on('data', (chunk: string) => {
      out += chunk;
      const match = /VELTO_TEST_HOST_URL=(\S+)/.exec(out);
      if (match?.[1]) done(match[1]);
    });
    host.once('exit', (code) => fail(new Error(`the test host ended (code ${code})`)));
  });
  const url = new URL(line);
  hostOrigin = url.origin;
  token = url.searchParams.get('token') ?? '';
}, 600_000);

afterAll(async () => {
  if (host?.pid !== undefined) {
    const ended = new Promise((done) => host.once('exit', done));
    process.kill(-host.pid, 'SIGTERM');
    await ended;
  }
  agent?.closeAllConnections();
  await new Promise((done) => agent?.close(done));
  if (root) rmSync(root, { recursive: true, force: true });
});

beforeEach(() => {
  behaviour = 'answer';
  seen = [];
  connections = 0;
  // The window's bridge, carried over the test host's HTTP transport: the host
  // answers {ok} or {error}, a refusal reaching the page as the plain string.
  vi.stubGlobal('window', {
    __VELTO_IPC__: {
      invoke: async (cmd: string, args: Record<string, unknown>) => {
        const response = await fetch(`${hostOrigin}/ipc`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Velto-Token': token },
          body: JSON.stringify({ cmd, args }),
        });
        const answer = (await response.json()) as { ok?: unknown; error?: string };
        if (answer.error !== undefined) throw answer.error;
        return answer.ok;
      },
      listen: () => () => {},
    },
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  return () => vi.unstubAllGlobals();
});

/** The rejection of a call that must fail. */
async function rejection(call: Promise<unknown>): Promise<HttpTransportError> {
  const outcome = await call.then(
    (value) => new Error(`resolved with ${JSON.stringify(value)}`),
    (error: unknown) => error,
  );
  expect(outcome).toBeInstanceOf(HttpTransportError);
  return outcome as HttpTransportError;
}

test.each([
  { path: '/api/ventaTransaccion', status: 200 },
  { path: '/falla', status: 503 },
])('any status resolves with its headers and body ($status)', async ({ path, status }) => {
  const body = JSON.stringify({ monto: '10.00', tarjeta: 'TDD' });
  const answer = await httpFetch({
    method: 'POST',
    url: `${agentOrigin}${path}`,
    headers: { 'Content-Type': 'application/json' },
    body,
    timeoutMs: 10_000,
  });
  expect(answer.status).toBe(status);
  expect(answer.headers['x-agente']).toBe('prueba');
  expect(JSON.parse(answer.body)).toEqual({ codigo: '00', eco: body });
  expect(seen).toHaveLength(1);
  expect(seen[0]).toMatchObject({ method: 'POST', url: path, body });
  expect(seen[0]?.headers['content-type']).toBe('application/json');
});

test('a connection that never opened is not sent', async () => {
  // The stand-in stops listening for a moment: its port, the one the host may reach, refuses.
  const port = Number(new URL(agentOrigin).port);
  await new Promise((done) => agent.close(done));
  try {
    const error = await rejection(httpFetch({ method: 'POST', url: `${agentOrigin}/api/ventaTransaccion`, timeoutMs: 5_000 }));
    expect(error.sent).toBe(false);
    expect(error.name).toBe('HttpTransportError');
  } finally {
    await new Promise<void>((done) => agent.listen(port, '127.0.0.1', done));
  }
  expect(connections).toBe(0);
});

test('a request dropped after it reached the agent may have left', async () => {
  behaviour = 'drop';
  const error = await rejection(
    httpFetch({ method: 'POST', url: `${agentOrigin}/api/ventaTransaccion`, body: '{}', timeoutMs: 10_000 }),
  );
  expect(error.sent).toBe(true);
  expect(error.name).toBe('HttpTransportError');
  expect(seen).toHaveLength(1);
  expect(connections).toBe(1);
});

test('a time-out after sending is an AbortError that may have left', async () => {
  behaviour = 'hold';
  const error = await rejection(
    httpFetch({ method: 'POST', url: `${agentOrigin}/api/ventaTransaccion`, body: '{}', timeoutMs: 500 }),
  );
  expect(error.name).toBe('AbortError');
  expect(error.sent).toBe(true);
  expect(seen).toHaveLength(1);
});

test('an abort while the agent holds the request may have left; one before the call never does', async () => {
  behaviour = 'hold';
  const held = new AbortController();
  const call = httpFetch({ method: 'POST', url: `${agentOrigin}/a`, body: '{}', timeoutMs: 60_000, signal: held.signal });
  await vi.waitFor(() => expect(seen).toHaveLength(1), { timeout: 10_000 });
  held.abort();
  const error = await rejection(call);
  expect(error).toMatchObject({ name: 'AbortError', sent: true });

  const early = new AbortController();
  early.abort();
  const before = await rejection(httpFetch({ method: 'POST', url: `${agentOrigin}/b`, timeoutMs: 60_000, signal: early.signal }));
  expect(before).toMatchObject({ name: 'AbortError', sent: false });
  expect(seen).toHaveLength(1);
});

test('an address outside the agent is refused by the host and never leaves', async () => {
  for (const url of ['http://127.0.0.1:5000/api/ventaTransaccion', `https://127.0.0.1:${new URL(agentOrigin).port}/`]) {
    const error = await rejection(httpFetch({ method: 'GET', url, timeoutMs: 5_000 }));
    expect(error.sent).toBe(false);
    expect(error.message).toBe(`Dirección no permitida: ${url}`);
  }
  expect(connections).toBe(0);
});
