// The back-end simulator's HTTP server on 127.0.0.1: CORS for the page's origins,
// the control interface, and one pipeline for every route (log, faults, access,
// idempotency, handler). Domain modules only contribute their route lists.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { checkAccess, headerText } from './access';
import { authRoutes } from './auth';
import { branchTrayRoutes } from './branch-tray';
import { cashierRoutes } from './cashiers';
import { cashJournalRoutes } from './cash-journals';
import { cashSessionRoutes } from './cash-sessions';
import { catalogueRoutes } from './catalogue';
import { contingencyRoutes } from './contingency';
import { handleControl, isControlPath } from './control';
import { counterCatalogueRoutes } from './counter-catalogue';
import { counterDocumentRoutes } from './counter-documents';
import { clinicalRoutes } from './clinical';
import { customerRoutes } from './customers';
import { errorLogRoutes } from './error-logs';
import { fiscalRecordRoutes } from './fiscal-records';
import { fiscalZReportRoutes } from './fiscal-z-reports';
import { FaultTable, withFaults, type Step } from './faults';
import { Failure, failureReply, sendJson, type Reply, type RequestContext, type Route } from './http';
import { withIdempotency } from './idempotency';
import { organizationRoutes } from './organization';
import { pairingRoutes } from './pairing';
import { paymentValidationRoutes } from './payment-validations';
import { prescriptionRoutes } from './prescriptions';
import { receivableRoutes } from './receivables';
import { referenceRoutes } from './reference';
import { saleRoutes } from './sales';
import { saleTicketByIdRoutes, saleTicketRoutes } from './sale-tickets';
import { createState, redactSecrets, terminalByKey, type SeedData, type SimState } from './state';
import { supervisorPinRoutes } from './supervisor-pin';
import { terminalDeviceRoutes } from './terminal-devices';
import { terminalRoutes } from './terminals';
import { wirelessBatchRoutes } from './wireless-batches';

/** Every path of the API sits under this prefix, as on the real server. */
export const API_PREFIX = '/api';

// organizationRoutes last: "/v1/terminals/:id" must not shadow the fixed terminal paths.
export const ROUTES: Route[] = [
  ...authRoutes, ...pairingRoutes, ...terminalRoutes, ...terminalDeviceRoutes, ...errorLogRoutes, ...cashSessionRoutes, ...cashierRoutes, ...supervisorPinRoutes,
  ...saleRoutes, ...customerRoutes, ...clinicalRoutes, ...counterDocumentRoutes, ...fiscalRecordRoutes, ...receivableRoutes, ...cashJournalRoutes,
  ...catalogueRoutes, ...prescriptionRoutes, ...counterCatalogueRoutes, ...referenceRoutes, ...contingencyRoutes,
  ...wirelessBatchRoutes, ...paymentValidationRoutes, ...branchTrayRoutes,
  ...fiscalZReportRoutes,
  ...saleTicketRoutes, ...saleTicketByIdRoutes,
  ...organizationRoutes,
];

const ALLOWED_HEADERS = 'Content-Type, Authorization, X-Terminal-Api-Key, Idempotency-Key';
const MAX_BODY_BYTES = 8 * 1024 * 1024;

/** The page's origins: the window's own scheme and the test host on any loopback port. */
export function isAllowedOrigin(origin: string): boolean {
  return origin === 'velto://app' || /^http:\/\/(127\.0\.0\.1|localhost):\d{1,5}$/.test(origin);
}

export interface BackendServer {
  /** "http://127.0.0.1:PORT" */
  readonly url: string;
  readonly port: number;
  readonly state: SimState;
  readonly faults: FaultTable;
  close(): Promise<void>;
}

interface CompiledRoute {
  route: Route;
  key: string;
  segments: string[];
  run: Step;
}

export async function startBackendServer(seed: SeedData, port = 0): Promise<BackendServer> {
  const faults = new FaultTable();
  let state = createState(seed);
  const routes = ROUTES.map((route) => compile(route, faults));

  const server = createServer((req, res) => {
    void serve(req, res).catch((error: unknown) => {
      if (error instanceof Failure) return sendJson(res, failureReply(error));
      console.error('[backend-sim] error interno:', error);
      sendJson(res, { status: 500, body: { message: 'Internal server error' } });
    });
  });

  async function serve(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const origin = req.headers.origin;
    if (origin && isAllowedOrigin(origin)) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Vary', 'Origin');
      res.setHeader('Access-Control-Expose-Headers', 'Retry-After, Idempotent-Replayed');
    }
    if (req.method === 'OPTIONS') {
      if (origin && isAllowedOrigin(origin)) {
        res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE');
        res.setHeader('Access-Control-Allow-Headers', ALLOWED_HEADERS);
        res.setHeader('Access-Control-Max-Age', '600');
      }
      res.statusCode = 204;
      res.end();
      return;
    }

    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const raw = await readBody(req);
    let body: unknown;
    if (raw.length > 0) {
      try {
        body = JSON.parse(raw.toString('utf8'));
      } catch {
        return sendJson(res, { status: 400, body: { message: 'Bad Request', errors: { body: 'invalidJson' } } });
      }
    }

    if (isControlPath(req)) {
      const control = { state, faults, replaceState: (next: SimState) => (state = next) };
      return sendJson(res, guard(() => handleControl(control, req.method ?? 'GET', url.pathname.slice('/__control'.length), body)));
    }

    if (!url.pathname.startsWith(`${API_PREFIX}/`)) return sendJson(res, { status: 404, body: { message: 'Not Found' } });
    const path = url.pathname.slice(API_PREFIX.length);
    logRequest(state, req, path, url, body);

    const found = match(routes, req.method ?? 'GET', path);
    if (!found) return sendJson(res, { status: 404, body: { message: 'Not Found' } });
    const ctx: RequestContext = { req, res, method: req.method ?? 'GET', path, params: found.params, query: url.searchParams, body, rawBody: raw.toString('utf8'), state };
    let reply: Reply | null;
    try {
      reply = await found.compiled.run(ctx);
    } catch (error) {
      if (!(error instanceof Failure)) throw error;
      reply = failureReply(error);
    }
    if (reply) sendJson(res, reply);
  }

  await new Promise<void>((ready, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => ready());
  });
  const actualPort = (server.address() as AddressInfo).port;
  return {
    url: `http://127.0.0.1:${actualPort}`,
    port: actualPort,
    get state() {
      return state;
    },
    faults,
    close: () =>
      new Promise<void>((done) => {
        faults.cancelWaits();
        server.close(() => done());
        server.closeAllConnections();
      }),
  };
}

/** The one composition every route gets: faults first, then access, then idempotency. */
function compile(route: Route, faults: FaultTable): CompiledRoute {
  const key = `${route.method} ${route.pattern}`;
  const handler: Step = async (ctx) => route.handle(ctx);
  const idempotent = route.idempotent ? withIdempotency(key, handler) : handler;
  const checked: Step = async (ctx) => {
    checkAccess(ctx, route.access);
    return idempotent(ctx);
  };
  return { route, key, segments: route.pattern.split('/'), run: withFaults(faults, key, checked) };
}

function match(routes: CompiledRoute[], method: string, path: string) {
  const parts = path.split('/');
  for (const compiled of routes) {
    if (compiled.route.method !== method || compiled.segments.length !== parts.length) continue;
    const params: Record<string, string> = {};
    const fits = compiled.segments.every((segment, i) => {
      const part = parts[i] ?? '';
      if (segment.startsWith(':')) {
        try {
          params[segment.slice(1)] = decodeURIComponent(part);
        } catch {
          return false;
        }
        return part !== '';
      }
      return segment === part;
    });
    if (fits) return { compiled, params };
  }
  return undefined;
}

function guard(answer: () => Reply): Reply {
  try {
    return answer();
  } catch (error) {
    if (error instanceof Failure) return failureReply(error);
    throw error;
  }
}

function logRequest(state: SimState, req: IncomingMessage, path: string, url: URL, body: unknown): void {
  const key = headerText(req, 'x-terminal-api-key');
  state.requestLog.push({
    at: Date.now(),
    method: req.method ?? 'GET',
    path,
    query: url.search,
    terminalId: key ? (terminalByKey(state, key)?.id ?? null) : null,
    hadTerminalKey: key !== undefined,
    hadBearer: /^Bearer\s/i.test(headerText(req, 'authorization') ?? ''),
    idempotencyKey: headerText(req, 'idempotency-key') ?? null,
    body: redactSecrets(body),
  });
}

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((done, failed) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        failed(new Failure(413, 'Payload Too Large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => done(Buffer.concat(chunks)));
    req.on('error', failed);
  });
}
