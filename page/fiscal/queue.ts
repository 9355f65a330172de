// The one fiscal queue: every call that reaches the fiscal printer's port or its companion
// program runs inside `runFiscalCommand`, one at a time in the order asked, and the
// host's port failures reach the operator reworded.

/**
 * A turn of the queue handed to its task. A caller that needs several calls without
 * another program's call slipping between them passes its turn to those calls: a call
 * made with the turn that is running never waits for itself.
 */
export interface FiscalTurn {
  readonly active: boolean;
}

class Turn implements FiscalTurn {
  active = true;
}

let tail: Promise<unknown> = Promise.resolve();

const PORT_FAILURE = /^No se pudo abrir el puerto (\S+): ([\s\S]*)$/;
const PORT_BUSY = /access is denied|acceso denegado|permission denied|resource busy|ocupado/i;

/** The host's "No se pudo abrir el puerto …" in words the cashier can act on; any other text unchanged. */
export function explainFiscalPortError(message: string): string {
  const match = PORT_FAILURE.exec(message.trim());
  if (!match) return message;
  const [, port, detail] = match as unknown as [string, string, string];
  const lead = PORT_BUSY.test(detail)
    ? 'Otro programa está usando la impresora fiscal. Ciérrelo y vuelva a intentarlo.'
    : 'La impresora fiscal no responde. Revise que esté encendida y que su cable esté conectado a esta computadora, y vuelva a intentarlo.';
  return `${lead} (Detalle técnico: ${port}, ${detail.trim()})`;
}

/** The text of a failed call (a host refusal is a text, anything else an error), or the fallback when it has none. */
export function failureText(reason: unknown, fallback: string): string {
  if (typeof reason === 'string' && reason !== '') return reason;
  if (reason instanceof Error && reason.message !== '') return reason.message;
  return fallback;
}

function reworded(reason: unknown): unknown {
  if (typeof reason === 'string') return explainFiscalPortError(reason);
  if (reason instanceof Error) {
    reason.message = explainFiscalPortError(reason.message);
    return reason;
  }
  return reason;
}

/**
 * The host answers a port it cannot open with `ok` (or `success`) false and the same
 * text, without rejecting: such an answer's `message` is reworded too (a copy).
 */
function withAnswerReworded<T>(result: T): T {
  if (typeof result !== 'object' || result === null || Array.isArray(result)) return result;
  const message = (result as { message?: unknown }).message;
  if (typeof message !== 'string') return result;
  const explained = explainFiscalPortError(message);
  return explained === message ? result : { ...result, message: explained };
}

async function runInTurn<T>(task: (turn: FiscalTurn) => Promise<T>, turn: FiscalTurn): Promise<T> {
  try {
    return withAnswerReworded(await task(turn));
  } catch (reason) {
    throw reworded(reason);
  }
}

/**
 * Runs `task` after every fiscal call asked before it has settled, failed or not, and
 * answers the task's own result; a rejection, and an answer's port-failure `message`,
 * are reworded by `explainFiscalPortError`.
 * With the running turn as `within`, the task runs at once inside that turn.
 */
export function runFiscalCommand<T>(task: (turn: FiscalTurn) => Promise<T>, within?: FiscalTurn): Promise<T> {
  if (within?.active) return runInTurn(task, within);
  const turn = new Turn();
  const run = tail.then(async () => {
    try {
      return await runInTurn(task, turn);
    } finally {
      turn.active = false;
    }
  });
  // A failed task must never block the next one.
  tail = run.then(() => undefined, () => undefined);
  return run;
}
