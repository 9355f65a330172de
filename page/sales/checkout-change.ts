// The change sent by mobile payment before the document: at most once per sale. An attempt
// that got no answer keeps its client UUID, so pressing F2 again asks about the same transfer
// instead of sending a second one. The sender itself is the mobile-payment service's.
import { formatBs } from '../model/formats';
import type { CheckoutNotice } from './checkout-stops';

export interface SentChange {
  id: string;
  amountBs: number;
  /** "enviado" when the bank confirmed it. */
  state: string;
  message: string;
  bankReference?: string | null;
  invoice?: string | null;
}

export interface ChangeRequest {
  clientUuid: string;
  amountBs: number;
  reference: string;
  customerDoc: string | null;
}

export type ChangeSendAnswer =
  | { outcome: 'sent'; change: SentChange }
  | { outcome: 'refused'; message: string }
  | { outcome: 'no_answer' };

/** The mobile-payment service as the checkout uses it; absent, the rest is handed back by hand. */
export interface ChangeByMobileSender {
  /** "manual": nothing is sent. */
  mode: 'proveedor' | 'manual';
  /** The form's problem, or null. */
  problem: () => string | null;
  /** Asks a supervisor when the configuration wants it; false when cancelled. */
  authorise?: (amountBs: number) => Promise<boolean>;
  send: (request: ChangeRequest) => Promise<ChangeSendAnswer>;
}

/** What lives across checkouts of one sale. */
export interface ChangeMemory {
  sent: SentChange | null;
  pending: { clientUuid: string; amountBs: number } | null;
}

export type ChangeStep = { go: true; sent: SentChange | null } | { go: false; notice: CheckoutNotice };

const stop = (text: string, durationMs: number): ChangeStep => ({ go: false, notice: { tone: 'error', text, durationMs } });

export async function sendChangeOnce(
  sender: ChangeByMobileSender, memory: ChangeMemory, amountBs: number, reference: string, customerDoc: string | null,
): Promise<ChangeStep> {
  if (memory.sent) {
    if (Math.abs(memory.sent.amountBs - amountBs) > 0.01) {
      return stop(`Ya salió un vuelto de ${formatBs(memory.sent.amountBs)} por SiTef y ahora el vuelto es de ${formatBs(amountBs)}. Deje la venta como estaba para cobrarla.`, 12_000);
    }
    return { go: true, sent: memory.sent };
  }
  if (sender.mode === 'manual') return { go: true, sent: null };
  const problem = sender.problem();
  if (problem) return stop(problem, 9_000);
  if (sender.authorise && !(await sender.authorise(amountBs))) return { go: false, notice: { tone: 'info', text: 'Vuelto cancelado.' } };

  const reuse = memory.pending && Math.abs(memory.pending.amountBs - amountBs) <= 0.005;
  const clientUuid = reuse && memory.pending ? memory.pending.clientUuid : crypto.randomUUID();
  memory.pending = { clientUuid, amountBs };
  let answer: ChangeSendAnswer;
  try {
    answer = await sender.send({ clientUuid, amountBs, reference, customerDoc });
  } catch (error) {
    memory.pending = null;
    return stop(error instanceof Error ? error.message : String(error), 10_000);
  }
  if (answer.outcome === 'no_answer') {
    return stop('El servidor no respondió: el vuelto pudo haber salido. Cobre de nuevo para saberlo; no se manda dos veces.', 12_000);
  }
  memory.pending = null;
  if (answer.outcome === 'refused') return stop(`El vuelto no salió: ${answer.message}`, 10_000);
  memory.sent = answer.change;
  return { go: true, sent: answer.change };
}

export const sentChangeNotice = (change: SentChange): CheckoutNotice =>
  change.state === 'enviado'
    ? { tone: 'success', text: `Vuelto enviado por SiTef: ${formatBs(change.amountBs)}.` }
    : { tone: 'warning', text: `${change.message} La venta se cobra igual; el vuelto queda para revisar.`, durationMs: 12_000 };
