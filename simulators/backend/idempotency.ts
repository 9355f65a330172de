// "Idempotency-Key" on the routes that create: the first answer for a key is
// kept and replayed, so an upload sent twice (a lost answer, a retry) creates once.
import type { Step } from './faults';
import { headerText } from './access';

export const withIdempotency =
  (route: string, next: Step): Step =>
  async (ctx) => {
    const key = headerText(ctx.req, 'idempotency-key');
    if (!key) return next(ctx);
    const slot = `${ctx.terminal?.id ?? '-'}|${route}|${key}`;
    const first = ctx.state.idempotent.get(slot);
    if (first) {
      const reply = await first;
      return { ...reply, headers: { ...reply.headers, 'Idempotent-Replayed': 'true' } };
    }
    // Held while the first is still running, so two at once also create once.
    const running = next(ctx).then((reply) => {
      if (!reply || reply.status >= 500) ctx.state.idempotent.delete(slot); // nothing was created: a retry may
      return reply ?? { status: 500, body: { message: 'Internal server error' } };
    });
    ctx.state.idempotent.set(slot, running);
    try {
      return await running;
    } catch (error) {
      ctx.state.idempotent.delete(slot);
      throw error;
    }
  };
