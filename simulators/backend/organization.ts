// The chain's tills as the back office shows them to a signed-in user:
// GET /v1/terminals/:id (the till checks that its own is still active). The
// branches, which the till pulls with its key alone, are in reference.ts.
import { Failure, ok, type RequestContext, type Route } from './http';
import { terminalRecord } from './terminals';

function terminalById(ctx: RequestContext) {
  const terminal = ctx.state.terminals.get(ctx.params.id ?? '');
  if (!terminal) throw new Failure(404, 'Terminal no encontrada');
  return ok(terminalRecord(ctx.state, terminal));
}

// After the fixed paths under /v1/terminals (me, pair) in the route list: the first match wins.
export const organizationRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/terminals/:id', access: 'user', handle: terminalById },
];
