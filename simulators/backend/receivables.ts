// Debt payments taken at the till: the whole amount is applied; what the answer
// says beyond that (credit left over, exchange-difference notes) is set by tests
// through the control interface.
import { identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord } from './records';

const amount = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function posPayment(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el abono', ['clientUuid']);
  const { excedenteUsd, fxNoteIds } = ctx.state.posPaymentAnswer;
  const payment = createRecord(ctx, 'receivablePayments', body);
  return ok(
    {
      id: payment.id,
      clientUuid: body.clientUuid,
      appliedUsd: amount(body.amountUsd),
      appliedBs: amount(body.amountBs),
      exchangeRate: amount(body.exchangeRate),
      fxDiffBs: 0,
      fxNoteIds: [...fxNoteIds],
      excedenteUsd,
      igtf: null,
      remainingBalanceUsd: 0,
      remainingBalanceBs: 0,
    },
    201,
  );
}

export const receivableRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/accounts-receivable/pos-payment', access: 'terminal', idempotent: true, handle: posPayment },
];
