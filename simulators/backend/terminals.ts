// The till's own terminal: GET /v1/terminals/me with the fields the page reads
// (series, invoice series, IGTF medium, the branch and whether it withholds).
import { ok, type RequestContext, type Route } from './http';
import type { SeedBranch, SimState, SimTerminal } from './state';
import { deviceFields } from './terminal-devices';

export function branchRecord(branch: SeedBranch) {
  return {
    id: branch.id,
    code: branch.code,
    name: branch.name,
    rif: branch.rif,
    address: branch.address,
    isActive: branch.isActive,
    isWithholdingAgent: branch.isWithholdingAgent,
  };
}

export function terminalRecord(state: SimState, terminal: SimTerminal) {
  const branch = state.branches.get(terminal.branchId);
  return {
    id: terminal.id,
    code: terminal.code,
    name: terminal.name,
    branchId: terminal.branchId,
    isActive: terminal.isActive,
    series: terminal.series,
    invoiceSeries: terminal.invoiceSeries,
    igtfFiscalMedium: terminal.igtfFiscalMedium,
    ...deviceFields(terminal),
    sucursal: branch ? branchRecord(branch) : null,
  };
}

// The access check put the terminal there: every route here needs a key.
const me = (ctx: RequestContext) => ok(terminalRecord(ctx.state, ctx.terminal as SimTerminal));

export const terminalRoutes: Route[] = [{ method: 'GET', pattern: '/v1/terminals/me', access: 'terminal', handle: me }];
