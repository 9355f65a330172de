// The one place a route misbehaves: faults armed through the control interface,
// per route ("GET /v1/terminals/me"), taken before the route's own work runs (or,
// for `dropAfter`, after it). Several on one route: the first that applies, in
// arming order.
import { prng } from '../../tools/prng';
import type { Reply, RequestContext } from './http';

export interface Fault {
  /** "METHOD /pattern" as the route table names it, e.g. "POST /v1/auth/refresh". */
  route: string;
  /** Named in the log line; absent: the log describes what the fault does. */
  name?: string;
  /** Answer this status (with `body`, default `{message: "Fault"}`) instead of the real one. */
  status?: number;
  body?: unknown;
  /** Wait this long first; alone, the real answer then follows late. */
  delayMs?: number;
  /** Close the connection without an answer (after the delay, if any). */
  drop?: boolean;
  /** Do the route's work, then close the connection without its answer. */
  dropAfter?: boolean;
  /** Sent as "Retry-After" with the faulted status. */
  retryAfter?: string;
  /** How many requests it hits; absent: every one until cleared. */
  times?: number;
  /** Share of the requests it hits, 0 to 1; absent: all of them. */
  rate?: number;
  /** Seed of the draws behind `rate`, so a run repeats; default 1. */
  seed?: number;
  /** Only requests whose body text contains this. */
  bodyIncludes?: string;
  /** Only requests whose query string ("afterId=…&limit=1000") contains this. */
  queryIncludes?: string;
}

/** What the pipeline runs: an answer, or null when the connection was dropped. */
export type Step = (ctx: RequestContext) => Promise<Reply | null>;

interface ArmedFault {
  fault: Fault;
  /** The fault's own draws in [0, 1): its seed alone decides which requests it hits. */
  draw: () => number;
}

export class FaultTable {
  private armed: ArmedFault[] = [];
  private readonly timers = new Set<NodeJS.Timeout>();

  arm(fault: Fault): void {
    this.armed.push({ fault: { ...fault }, draw: prng(fault.seed ?? 1) });
  }

  clear(): void {
    this.armed = [];
  }

  list(): Fault[] {
    return this.armed.map(({ fault }) => ({ ...fault }));
  }

  /**
   * The first fault armed for the route that applies to this request (its body
   * and query text, then its rate), spending one of its `times`. A fault whose body text
   * does not match draws nothing, so other traffic never shifts its sequence.
   */
  take(route: string, bodyText: string, queryText = ''): Fault | undefined {
    for (const [index, armed] of this.armed.entries()) {
      const { fault } = armed;
      if (fault.route !== route) continue;
      if (fault.bodyIncludes !== undefined && !bodyText.includes(fault.bodyIncludes)) continue;
      if (fault.queryIncludes !== undefined && !queryText.includes(fault.queryIncludes)) continue;
      if (fault.rate !== undefined && armed.draw() >= fault.rate) continue;
      if (fault.times !== undefined) {
        fault.times -= 1;
        if (fault.times <= 0) this.armed.splice(index, 1);
      }
      return { ...fault };
    }
    return undefined;
  }

  /** A delay that the server's close cancels, so no test waits on a faulted route. */
  async wait(ms: number): Promise<void> {
    await new Promise<void>((done) => {
      const timer = setTimeout(() => {
        this.timers.delete(timer);
        done();
      }, ms);
      this.timers.add(timer);
    });
  }

  cancelWaits(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }
}

export const withFaults =
  (faults: FaultTable, route: string, next: Step): Step =>
  async (ctx) => {
    const f = faults.take(route, ctx.rawBody, ctx.query.toString());
    if (!f) return next(ctx);
    console.error(`[backend-sim] falla ${f.name ? `«${f.name}» ` : ''}en ${route}: ${describe(f)}`);
    if (f.delayMs) await faults.wait(f.delayMs);
    if (f.drop) {
      ctx.req.socket.destroy();
      return null;
    }
    if (f.status) {
      const headers: Record<string, string> = f.retryAfter === undefined ? {} : { 'Retry-After': f.retryAfter };
      return { status: f.status, body: f.body ?? { message: 'Fault' }, headers };
    }
    if (f.dropAfter) {
      try {
        await next(ctx);
      } finally {
        ctx.req.socket.destroy();
      }
      return null;
    }
    return next(ctx);
  };

function describe(f: Fault): string {
  const parts: string[] = [];
  if (f.delayMs) parts.push(`espera ${f.delayMs} ms`);
  if (f.drop) parts.push('corta la conexión');
  if (f.status) parts.push(`responde ${f.status}`);
  if (f.retryAfter !== undefined) parts.push(`Retry-After ${f.retryAfter}`);
  if (f.dropAfter && !f.drop && !f.status) parts.push('hace el trabajo y corta sin responder');
  return parts.join(', ') || 'sin efecto';
}
