// The host's HTTP client, for the card agent on loopback: one request leaves at most
// once, and a failure says whether it may have left. Any HTTP status is an answer; only
// transport failures reject. The agent's base address comes from `cardAgentOrigin`.
import { z } from 'zod';
import { HostError, invoke } from './invoke';
import { testCardAgentOverride } from './test-host';

export interface HttpRequest {
  method: string;
  url: string;
  headers?: Record<string, string>;
  body?: string;
  timeoutMs: number;
  signal?: AbortSignal;
}

export interface HttpResponse {
  status: number;
  headers: Record<string, string>;
  body: string;
}

/**
 * A request that got no answer. `sent` is false only when the connection never opened
 * (nothing left the till); true when the request may have left (dropped, reset, answer
 * cut, timed out or aborted after connecting). An abort or time-out is named "AbortError".
 */
export class HttpTransportError extends Error {
  readonly sent: boolean;

  constructor(message: string, sent: boolean, options?: { cause?: unknown; aborted?: boolean }) {
    super(message, options?.cause === undefined ? undefined : { cause: options.cause });
    this.sent = sent;
    this.name = options?.aborted ? 'AbortError' : 'HttpTransportError';
  }
}

/** The card agent's base address: port 5000 on loopback, or a test's agent simulator. */
export function cardAgentOrigin(): string {
  return testCardAgentOverride() ?? 'http://127.0.0.1:5000';
}

export const CANCELADA = 'La solicitud se canceló.';
export const TIEMPO_AGOTADO = 'La solicitud no recibió respuesta a tiempo.';

const OpenedSchema = z.object({ rid: z.number().int() });
const SentSchema = z.discriminatedUnion('answered', [
  z.object({ answered: z.literal(true), status: z.number().int(), headers: z.record(z.string(), z.string()) }),
  z.object({
    answered: z.literal(false),
    sent: z.boolean(),
    kind: z.enum(['not_connected', 'dropped', 'timeout', 'cancelled']),
    message: z.string(),
  }),
]);
const BodySchema = z.object({ body: z.string() });
const CancelSchema = z.object({ sent: z.boolean() });

type Parsed<S extends z.ZodType> = z.infer<S>;

/** One host call whose answer must have the schema's shape; a drifted answer is a bridge fault. */
async function hostCall<S extends z.ZodType>(schema: S, cmd: string, args: Record<string, unknown>): Promise<Parsed<S>> {
  const answer = await invoke(cmd, args);
  const parsed = schema.safeParse(answer);
  if (!parsed.success) {
    console.error('[http]', `${cmd}: respuesta fuera de forma`, parsed.error.issues);
    throw new HostError('El equipo de la caja dio una respuesta inesperada.', { cause: parsed.error });
  }
  return parsed.data;
}

/**
 * Sends one request through the host. Resolves with any HTTP status; rejects with
 * `HttpTransportError` only. The time limit and the signal both cancel the request in the
 * host, which answers whether it had already left.
 */
export function httpFetch(request: HttpRequest): Promise<HttpResponse> {
  const { signal, timeoutMs } = request;
  if (signal?.aborted) return Promise.reject(new HttpTransportError(CANCELADA, false, { aborted: true }));

  return new Promise<HttpResponse>((resolve, reject) => {
    let settled = false;
    let rid: Promise<number | null> = Promise.resolve(null);
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      outcome();
    };
    const stop = (message: string) => {
      if (settled) return;
      // Settled at once so that an answer arriving meanwhile is not taken; the host's
      // word on whether the request left comes back with the cancel.
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      void cancelInHost(rid).then((sent) => reject(new HttpTransportError(message, sent, { aborted: true })));
    };
    const onAbort = () => stop(CANCELADA);
    const timer = setTimeout(() => stop(TIEMPO_AGOTADO), timeoutMs);
    signal?.addEventListener('abort', onAbort, { once: true });

    const opened = hostCall(OpenedSchema, 'http|fetch', {
      method: request.method,
      url: request.url,
      headers: request.headers ?? {},
      ...(request.body === undefined ? {} : { body: request.body }),
      timeoutMs,
    }).then((a) => a.rid);
    rid = opened.catch(() => null);

    void (async () => {
      let id: number;
      try {
        id = await opened;
      } catch (cause) {
        // Refused or unreachable before anything was handed to the network.
        finish(() => reject(new HttpTransportError(messageOf(cause), false, { cause })));
        return;
      }
      if (settled) return;
      let sent: Parsed<typeof SentSchema>;
      try {
        sent = await hostCall(SentSchema, 'http|fetch_send', { rid: id });
      } catch (cause) {
        // The bridge failed while the request was in the host's hands: it may have left.
        finish(() => reject(new HttpTransportError(messageOf(cause), true, { cause })));
        return;
      }
      if (settled) return;
      if (!sent.answered) {
        const aborted = sent.kind === 'timeout' || sent.kind === 'cancelled';
        console.warn('[http]', `${request.method} ${request.url}: ${sent.kind}`, sent.message);
        finish(() => reject(new HttpTransportError(sent.message, sent.sent, { aborted })));
        return;
      }
      try {
        const { body } = await hostCall(BodySchema, 'http|fetch_read_body', { rid: id });
        finish(() => resolve({ status: sent.status, headers: sent.headers, body }));
      } catch (cause) {
        finish(() => reject(new HttpTransportError(messageOf(cause), true, { cause })));
      }
    })();
  });
}

/** Stops the request in the host; true unless the host says nothing left. */
async function cancelInHost(rid: Promise<number | null>): Promise<boolean> {
  const id = await rid;
  if (id === null) return false;
  try {
    return (await hostCall(CancelSchema, 'http|fetch_cancel', { rid: id })).sent;
  } catch (cause) {
    console.warn('[http]', 'no se pudo cancelar la solicitud en el equipo de la caja', cause);
    return true;
  }
}

function messageOf(cause: unknown): string {
  return cause instanceof Error ? cause.message : String(cause);
}
