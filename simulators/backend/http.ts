// Shapes shared by every module of the back-end simulator: a handler gets the
// parsed request and answers a `Reply`; failures travel as `{message, errors}`.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { SimState, SimTerminal, SimUser } from './state';

export interface Reply {
  status: number;
  body?: unknown;
  headers?: Record<string, string>;
}

export interface RequestContext {
  req: IncomingMessage;
  res: ServerResponse;
  method: string;
  /** Path under /api, query removed: "/v1/terminals/me". */
  path: string;
  params: Record<string, string>;
  query: URLSearchParams;
  /** Parsed JSON body; undefined when the request had none. */
  body: unknown;
  /** The body as sent, for faults that pick requests by their text. */
  rawBody: string;
  state: SimState;
  /** Set by the access check when the request carried a known, active terminal key. */
  terminal?: SimTerminal;
  /** Set by the access check when the request carried a live access token. */
  user?: SimUser;
}

export type Handler = (ctx: RequestContext) => Reply | Promise<Reply>;

/** Who may call a route: anyone, a paired till, or a signed-in user at a paired till. */
export type Access = 'open' | 'terminal' | 'user';

export interface Route {
  method: 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  /** "/v1/terminals/:id": a ":" segment matches one path segment, decoded. */
  pattern: string;
  access: Access;
  /** POSTs that create something: the same "Idempotency-Key" never creates twice. */
  idempotent?: boolean;
  handle: Handler;
}

/** A refusal as the real server words it: a status, `message` and, for field errors, `errors`. */
export class Failure extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly errors?: Record<string, string>,
  ) {
    super(message);
  }
}

export const ok = (body: unknown, status = 200): Reply => ({ status, body });

export function failureReply(f: Failure): Reply {
  return { status: f.status, body: f.errors ? { message: f.message, errors: f.errors } : { message: f.message } };
}

export function sendJson(res: ServerResponse, reply: Reply): void {
  if (res.writableEnded || res.destroyed) return;
  const payload = reply.body === undefined ? '' : JSON.stringify(reply.body);
  res.statusCode = reply.status;
  for (const [name, value] of Object.entries(reply.headers ?? {})) res.setHeader(name, value);
  if (payload) res.setHeader('Content-Type', 'application/json; charset=utf-8');
  res.setHeader('Content-Length', Buffer.byteLength(payload));
  res.end(payload);
}

/** A JSON object body, or a 400 the way the server refuses malformed input. */
export function objectBody(ctx: RequestContext): Record<string, unknown> {
  const body = ctx.body;
  if (typeof body !== 'object' || body === null || Array.isArray(body)) {
    throw new Failure(400, 'Bad Request', { body: 'mustBeObject' });
  }
  return body as Record<string, unknown>;
}

export function textField(body: Record<string, unknown>, name: string): string {
  const value = body[name];
  if (typeof value !== 'string' || value.trim() === '') throw new Failure(422, 'Unprocessable Entity', { [name]: 'required' });
  return value;
}

/**
 * A JSON object holding every field that identifies the record (present, not null,
 * not blank), else a 422 whose Spanish `message` names what is missing and in what
 * (no `errors` codes: the till shows the message as it stands).
 */
export function identifiedBody(ctx: RequestContext, what: string, fields: readonly string[]): Record<string, unknown> {
  const body = ctx.body;
  if (typeof body !== 'object' || body === null || Array.isArray(body)) {
    throw new Failure(422, `El cuerpo de ${what} debe ser un objeto JSON.`);
  }
  const record = body as Record<string, unknown>;
  const missing = fields.filter((name) => isBlank(record[name]));
  if (missing.length > 0) {
    throw new Failure(422, `Falta ${missing.join(', ')} en ${what}.`);
  }
  return record;
}

export const isBlank = (value: unknown): boolean =>
  value === undefined || value === null || (typeof value === 'string' && value.trim() === '');

export const sleep = (ms: number): Promise<void> => new Promise((done) => setTimeout(done, ms));
