// The chain's branches and tills as the back office shows them to a signed-in
// user: GET /v1/branches/:id and GET /v1/terminals/:id (the till checks that its
// own are still active).
import { Failure, ok, type RequestContext, type Route } from './http';
import { branchRecord, terminalRecord } from './terminals';

function branchById(ctx: RequestContext) {
  const branch = ctx.state.branches.get(ctx.params.id ?? '');
  if (!branch) throw new Failure(404, 'Sucursal no encontrada');
  return ok(branchRecord(branch));
}

function terminalById(ctx: RequestContext) {
  const terminal = ctx.state.terminals.get(ctx.params.id ?? '');
  if (!terminal) throw new Failure(404, 'Terminal no encontrada');
  return ok(terminalRecord(ctx.state, terminal));
}

// After the fixed paths under /v1/terminals (me, pair) in the route list: the first match wins.
export const organizationRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/branches/:id', access: 'user', handle: branchById },
  { method: 'GET', pattern: '/v1/terminals/:id', access: 'user', handle: terminalById },
];
