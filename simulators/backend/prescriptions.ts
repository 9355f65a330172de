// The chain's prescriptions as the till pulls them: by status, by customer and changed
// since a time, in numbered pages.
import { changedSince, catalogueOf, numberedPage } from './catalogue';
import type { RequestContext, Route } from './http';

function listPrescriptions(ctx: RequestContext) {
  const status = ctx.query.get('status');
  const customerId = ctx.query.get('customerId');
  const rows = changedSince(catalogueOf(ctx.state).prescriptions.values(), ctx.query.get('updatedSince'))
    .filter((r) => (!status || r.status === status) && (!customerId || r.customerId === customerId));
  return numberedPage(ctx, rows);
}

export const prescriptionRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/prescriptions', access: 'terminal', handle: listPrescriptions },
];
