// The branch's contingency context: whether its fiscal machine is marked broken, the
// pre-printed form batches it may fill and the causes it accepts. Seeded per branch
// (reference.contingency); a branch without a seed answers a working machine, no batches.
import { ok, type RequestContext, type Route } from './http';
import { tillOf } from './records';

function contingency(ctx: RequestContext) {
  const till = tillOf(ctx);
  const seeded = ctx.state.seed.reference?.contingency?.[till.branchId] ?? {};
  return ok({
    estado: 'operativa',
    lotes: [],
    maquina: { serial: till.devices?.fiscalPrinterSerial ?? null, registro: null },
    ...seeded,
  });
}

export const contingencyRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/caja/maquina-fiscal/contingencia', access: 'terminal', handle: contingency },
];
