// The one place a route misbehaves: faults armed through the control interface,
// per route ("GET /v1/terminals/me"), taken before the route's own work runs.
import type { Reply, RequestContext } from './http';

export interface Fault {
  /** "METHOD /pattern" as the route table names it, e.g. "POST /v1/auth/refresh". */
  route: string;
  /** Answer this status (with `body`, default `{message: "Fault"}`) instead of the real one. */
  status?: number;
  body?: unknown;
  /** Wait this long first; alone, the real answer then follows late. */
  delayMs?: number;
  /** Close the connection without an answer (after the delay, if any). */
  drop?: boolean;
  /** Sent as "Retry-After" with the faulted status. */
  retryAfter?: string;
  /** How many requests it hits; absent: every one until cleared. */
  times?: number;
}

/** What the pipeline runs: an answer, or null when the connection was dropped. */
export type Step = (ctx: RequestContext) => Promise<Reply | null>;

export class FaultTable {
  private armed: Fault[] = [];
  private readonly timers = new Set<NodeJS.Timeout>();

  arm(fault: Fault): void {
    this.armed.push({ ...fault });
  }

  clear(): void {
    this.armed = [];
  }

  list(): Fault[] {
    return this.armed.map((f) => ({ ...f }));
  }

  /** The first fault armed for the route, spending one of its `times`. */
  take(route: string): Fault | undefined {
    const index = this.armed.findIndex((f) => f.route === route);
    const fault = this.armed[index];
    if (!fault) return undefined;
    if (fault.times !== undefined) {
      fault.times -= 1;
      if (fault.times <= 0) this.armed.splice(index, 1);
    }
    return { ...fault };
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
    const f = faults.take(route);
    if (!f) return next(ctx);
    console.error(`[backend-sim] falla en ${route}: ${describe(f)}`);
    if (f.delayMs) await faults.wait(f.delayMs);
    if (f.drop) {
      ctx.req.socket.destroy();
      return null;
    }
    if (f.status) {
      const headers: Record<string, string> = f.retryAfter === undefined ? {} : { 'Retry-After': f.retryAfter };
      return { status: f.status, body: f.body ?? { message: 'Fault' }, headers };
    }
    return next(ctx);
  };

function describe(f: Fault): string {
  const parts: string[] = [];
  if (f.delayMs) parts.push(`espera ${f.delayMs} ms`);
  if (f.drop) parts.push('corta la conexión');
  if (f.status) parts.push(`responde ${f.status}`);
  if (f.retryAfter !== undefined) parts.push(`Retry-After ${f.retryAfter}`);
  return parts.join(', ') || 'sin efecto';
}
