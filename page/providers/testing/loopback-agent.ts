// For provider tests: a tiny card agent on a loopback port that records each request's
// raw bytes and answers as the test says, and the host HTTP client's contract carried
// out with Node's own client (the host is not in a unit test). Test-only.
import { createServer, request as nodeRequest, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { HttpTransportError, type HttpRequest, type HttpResponse } from '../../platform/http';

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

/** The host HTTP client's contract over Node: any status resolves, transport failures reject. */
export function httpFetchOverNode(request: HttpRequest): Promise<HttpResponse> {
  return new Promise((resolve, reject) => {
    let connected = false;
    const req = nodeRequest(request.url, { method: request.method, headers: request.headers ?? {}, timeout: request.timeoutMs });
    req.on('socket', (socket) => socket.on('connect', () => (connected = true)));
    req.on('timeout', () => req.destroy(new HttpTransportError('La solicitud no recibió respuesta a tiempo.', connected, { aborted: true })));
    req.on('error', (error) => reject(error instanceof HttpTransportError ? error : new HttpTransportError(error.message, connected, { cause: error })));
    req.on('response', (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (chunk: Buffer) => chunks.push(chunk));
      res.on('error', (error) => reject(new HttpTransportError(error.message, true, { cause: error })));
      res.on('end', () => {
        const headers: Record<string, string> = {};
        for (const [key, value] of Object.entries(res.headers)) if (typeof value === 'string') headers[key] = value;
        resolve({ status: res.statusCode ?? 0, headers, body: Buffer.concat(chunks).toString('utf8') });
      });
    });
    req.end(request.body);
  });
}
