// The control interface for tests, under /__control/ (a path the page never
// calls): data, faults, token expiry, terminal, branch and user state, the
// records the till created (and ones seeded before it speaks), the sales tallied by
// client UUID, the simulated bank, and the request log.
import { randomUUID } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import { Failure, type Reply } from './http';
import type { Fault, FaultTable } from './faults';
import { userRecord } from './auth';
import { handleCatalogueControl } from './catalogue';
import { addRecord, createState, issueTerminalKey, type RoleName, type SeedData, type SimState } from './state';
import { handleBankControl } from './payment-validations-bank';
import { handleTrayControl } from './branch-tray';
import { queueFiscalNote } from './fiscal-records';
import { saleTally } from './sales';
import { addSaleTickets } from './sale-tickets';
import { patchTerminalDevices } from './terminal-devices';
import { branchRecord, terminalRecord } from './terminals';

export interface ControlTarget {
  state: SimState;
  faults: FaultTable;
  /** Replaces the state (reset to a seed). */
  replaceState(next: SimState): void;
}

/** Answers one control request; `path` starts after "/__control". */
export function handleControl(target: ControlTarget, method: string, path: string, body: unknown): Reply {
  const { state, faults } = target;
  const route = `${method} ${path}`;
  const m = /^POST \/terminals\/([^/]+)$/.exec(route);
  if (m) return patchTerminal(state, decodeURIComponent(m[1] ?? ''), asObject(body));
  const b = /^POST \/branches\/([^/]+)$/.exec(route);
  if (b) return patchBranch(state, decodeURIComponent(b[1] ?? ''), asObject(body));
  const u = /^POST \/users\/([^/]+)$/.exec(route);
  if (u) return patchUser(state, decodeURIComponent(u[1] ?? ''), asObject(body));
  const r = /^POST \/records\/([A-Za-z]+)$/.exec(route);
  if (r) return seedRecord(state, r[1] ?? '', asObject(body));
  if (/^POST \/catalogue(\/|$)/.test(route)) return handleCatalogueControl(state, route, asObject(body));
  if (route === 'GET /bandeja' || route === 'POST /bandeja') return handleTrayControl(state, method, method === 'GET' ? {} : asObject(body));
  if (/^(GET|POST) \/bank(\/|$)/.test(route)) return handleBankControl(state, route, method === 'GET' ? {} : asObject(body));
  switch (route) {
    case 'POST /reset':
      faults.clear();
      target.replaceState(createState(state.seed));
      return { status: 204 };
    case 'POST /seed': {
      faults.clear();
      const seed = { ...state.seed, ...(asObject(body) as Partial<SeedData>) };
      target.replaceState(createState(seed));
      return { status: 204 };
    }
    case 'GET /faults':
      return { status: 200, body: faults.list() };
    case 'POST /faults': {
      faults.arm(checkFault(asObject(body)));
      return { status: 204 };
    }
    case 'DELETE /faults':
      faults.clear();
      return { status: 204 };
    case 'GET /requests':
      return { status: 200, body: state.requestLog };
    case 'DELETE /requests':
      state.requestLog.length = 0;
      return { status: 204 };
    case 'POST /tokens/expire':
      // Every access token stops counting now; refresh tokens stay good.
      for (const grant of state.accessTokens.values()) grant.expiresAt = 0;
      return { status: 204 };
    case 'GET /records':
      return { status: 200, body: Object.fromEntries(state.records) };
    case 'POST /sales-tickets':
      return addSaleTickets(state, asObject(body));
    case 'GET /sales':
      return { status: 200, body: saleTally(state) };
    case 'POST /pos-payment-answer':
      return setPosPaymentAnswer(state, asObject(body));
    case 'POST /fiscal-notes':
      return queueFiscalNote(state, asObject(body));
    default:
      throw new Failure(404, `no control route ${route}`);
  }
}

/** A fault the table can use, else a 400 naming the field. */
function checkFault(body: Record<string, unknown>): Fault {
  if (typeof body.route !== 'string' || !/^(GET|POST|PUT|PATCH|DELETE) \/\S*$/.test(body.route)) {
    throw new Failure(400, 'route must read "METHOD /path"');
  }
  const rate = body.rate;
  if (rate !== undefined && (typeof rate !== 'number' || !(rate >= 0 && rate <= 1))) throw new Failure(400, 'rate must be a number from 0 to 1');
  if (body.seed !== undefined && !Number.isInteger(body.seed)) throw new Failure(400, 'seed must be an integer');
  if (body.bodyIncludes !== undefined && typeof body.bodyIncludes !== 'string') throw new Failure(400, 'bodyIncludes must be a text');
  if (body.queryIncludes !== undefined && typeof body.queryIncludes !== 'string') throw new Failure(400, 'queryIncludes must be a text');
  return body as unknown as Fault;
}

/**
 * `{isActive}` switches the terminal on or off; `{apiKey}` issues that key (the old one
 * stops working); `{devices}` and `{armFiscalPairing}` as terminal-devices.ts reads them.
 */
function patchTerminal(state: SimState, id: string, body: Record<string, unknown>): Reply {
  const terminal = state.terminals.get(id);
  if (!terminal) throw new Failure(404, `no terminal ${id}`);
  if (typeof body.isActive === 'boolean') terminal.isActive = body.isActive;
  if (typeof body.apiKey === 'string' && body.apiKey) issueTerminalKey(state, id, body.apiKey);
  patchTerminalDevices(terminal, body);
  return { status: 200, body: terminalRecord(state, terminal) };
}

const ROLES: readonly RoleName[] = ['cajero', 'supervisor', 'administrador'];

/**
 * The back office's edits of a user: `{isActive}` disables or enables, `{role}`
 * and `{permissions}` change what they may do, `{authorizedBranchIds}` where.
 */
function patchUser(state: SimState, id: string, body: Record<string, unknown>): Reply {
  const user = state.users.get(id);
  if (!user) throw new Failure(404, `no user ${id}`);
  if (typeof body.isActive === 'boolean') user.isActive = body.isActive;
  if (body.role !== undefined) {
    if (!ROLES.includes(body.role as RoleName)) throw new Failure(400, `role must be one of ${ROLES.join(', ')}`);
    user.role = body.role as RoleName;
  }
  for (const field of ['permissions', 'authorizedBranchIds'] as const) {
    const list = body[field];
    if (list === undefined) continue;
    if (!Array.isArray(list) || !list.every((item) => typeof item === 'string')) throw new Failure(400, `${field} must be a list of texts`);
    user[field] = [...list];
  }
  return { status: 200, body: userRecord(user) };
}

/** `{isActive}` switches the branch on or off; `{isWithholdingAgent}` flips its fiscal condition. */
function patchBranch(state: SimState, id: string, body: Record<string, unknown>): Reply {
  const branch = state.branches.get(id);
  if (!branch) throw new Failure(404, `no branch ${id}`);
  if (typeof body.isActive === 'boolean') branch.isActive = body.isActive;
  if (typeof body.isWithholdingAgent === 'boolean') branch.isWithholdingAgent = body.isWithholdingAgent;
  return { status: 200, body: branchRecord(branch) };
}

/**
 * A record the server already holds before the till speaks (a shift opened at
 * another time, a deleted customer): kept as given, with an id when it has none.
 */
function seedRecord(state: SimState, kind: string, body: Record<string, unknown>): Reply {
  const record = { id: randomUUID(), ...body };
  addRecord(state, kind, record);
  return { status: 201, body: record };
}

/** What debt-payment answers carry from now on: `{excedenteUsd}` and/or `{fxNoteIds}`. */
function setPosPaymentAnswer(state: SimState, body: Record<string, unknown>): Reply {
  const { excedenteUsd, fxNoteIds } = body;
  if (excedenteUsd !== undefined) {
    if (typeof excedenteUsd !== 'number' || !(excedenteUsd >= 0)) throw new Failure(400, 'excedenteUsd must be a number of 0 or more');
    state.posPaymentAnswer.excedenteUsd = excedenteUsd;
  }
  if (fxNoteIds !== undefined) {
    if (!Array.isArray(fxNoteIds) || !fxNoteIds.every((id) => typeof id === 'string')) throw new Failure(400, 'fxNoteIds must be a list of texts');
    state.posPaymentAnswer.fxNoteIds = [...fxNoteIds];
  }
  return { status: 200, body: state.posPaymentAnswer };
}

function asObject(body: unknown): Record<string, unknown> {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw new Failure(400, 'body must be a JSON object');
  return body as Record<string, unknown>;
}

export const isControlPath = (req: IncomingMessage): boolean => (req.url ?? '').startsWith('/__control/');
