// For provider tests: a tiny card agent on a loopback port that records each request's
// raw bytes and answers as the test says, and the host HTTP client's contract carried
// out with Node's own client (the host is not in a unit test). Test-only.
import { createServer, request as nodeRequest, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface RecordedRequest {
  method: string;
  path: string;
  headers: IncomingMessage['headers'];
  /** The body exactly as it arrived. */
  body: string;
}

/** An answer, or the connection dropped once the request has arrived. */
export type AgentReply = { status?: number; body: string } | 'drop';

export interface LoopbackAgent {
  origin: string;
  requests: RecordedRequest[];
  answer(reply: (request: RecordedRequest) => AgentReply): void;
  close(): Promise<void>;
}

export async function startLoopbackAgent(): Promise<LoopbackAgent> {
  let reply: (request: RecordedRequest) => AgentReply = () => ({ body: '{}' });
  const requests: RecordedRequest[] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      const recorded = { method: req.method ?? '', path: req.url ?? '', headers: req.headers, body: Buffer.concat(chunks).toString('utf8') };
      requests.push(recorded);
      const answer = reply(recorded);
      if (answer === 'drop') {
        req.socket.destroy();
        return;
      }
      res.writeHead(answer.status ?? 200, { 'Content-Type': 'application/json' });
      res.end(answer.body);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    answer(next) {
      reply = next;
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** An origin on which nothing listens: a port that was free a moment ago. */
export async function closedOrigin(): Promise<string> {
  const agent = await startLoopbackAgent();
  await agent.close();
  return agent.origin;
}

interface HttpRequest {
  method: string;
  url: string;
  headers?: Record<string, string>;
  body?: string;
  timeoutMs: number;
}

/** The transport error of the contract: `sent` says whether the request may have left. */
function transportError(message: string, sent: boolean, aborted = false): Error {
  const error = new Error(message) as Error & { sent: boolean };
  error.name = aborted ? 'AbortError' : 'HttpTransportError';
  error.sent = sent;
  return error;
}

/** The host HTTP client's contract over Node: any status resolves, transport failures reject. */
export function httpFetchOverNode(request: HttpRequest): Promise<{ status: number; headers: Record<string, string>; body: string }> {
  return new Promise((resolve, reject) => {
    let connected = false;
    const req = nodeRequest(request.url, { method: request.method, headers: request.headers ?? {}, timeout: request.timeoutMs });
    req.on('socket', (socket) => socket.on('connect', () => (connected = true)));
    req.on('timeout', () => req.destroy(transportError('La solicitud no recibió respuesta a tiempo.', connected, true)));
    req.on('error', (error) => reject('sent' in error ? error : transportError(error.message, connected)));
    req.on('response', (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (chunk: Buffer) => chunks.push(chunk));
      res.on('error', (error) => reject(transportError(error.message, true)));
      res.on('end', () => {
        const headers: Record<string, string> = {};
        for (const [key, value] of Object.entries(res.headers)) if (typeof value === 'string') headers[key] = value;
        resolve({ status: res.statusCode ?? 0, headers, body: Buffer.concat(chunks).toString('utf8') });
      });
    });
    req.end(request.body);
  });
}
