// Reading the card agent's answers: one normalised `TerminalResult` from whatever keys
// the agent sent, the cashier's message for each failure text it is known to give, and
// the batch totals printed on a close or report voucher. Pure: no requests here.
import { isJsonObject } from '../model/stored-json';
import type { BatchTotals, TerminalOutcome, TerminalResult } from './types';

const CODE_KEYS = ['codigo', 'code', 'coderesponse', 'responsecode'];
const TEXT_KEYS = ['resultado', 'descripcion', 'message', 'mensaje', 'description'];
const VOUCHER_KEYS = ['ticket', 'voucher', 'recibo', 'comprobante'];
const CARD_NUMBER_KEYS = ['numerotarjeta', 'cardnumber', 'pan'];
const BRAND_KEYS = ['tipotarjeta', 'marca', 'brand', 'franquicia', 'cardbrand'];
const REFERENCE_KEYS = ['nroperac', 'doc', 'documento', 'numerotransaccion', 'reference', 'referencia'];
const AUTH_CODE_KEYS = ['nrautor', 'autorizacion', 'authcode', 'codigoautorizacion'];
const BATCH_KEYS = ['lote', 'batch', 'numerolote'];

const APPROVAL_WORDS = ['aprobad', 'autorizad'];
// "no aprobada" and "no autorizada" hold an approval word: they, and "negada", veto it.
const APPROVAL_VETOES = ['rechaz', 'denegad', 'error', 'cancelad', 'no aprobad', 'no autorizad', 'negad'];
const INFORMATIONAL_VETOES = ['rechaz', 'denegad', 'error', 'no hay', 'vacio', 'vacío', 'sin comprobante'];

export const NO_RESULT_MESSAGE = 'El punto de venta no informó el resultado.';
export const APPROVED_MESSAGE = 'Cobro aprobado.';

interface Verdict {
  outcome: TerminalOutcome;
  message: string;
}

/** The first row whose texts occur in the folded text decides. */
const CLASSIFY_TABLE: ReadonlyArray<{ texts: readonly string[] } & Verdict> = [
  {
    texts: ['tiempo excedido', 'timeout'],
    outcome: 'timeout',
    message:
      'La operación no se completó a tiempo y NO se cobró. Verifique que el cliente pase la tarjeta y responda las pantallas del punto de venta, e intente de nuevo.',
  },
  { texts: ['operacion anulada'], outcome: 'cancelled', message: 'El cliente canceló la operación desde el pinpad. No se cobró nada.' },
  { texts: ['clave invalida', 'pin invalid'], outcome: 'rejected', message: 'Clave incorrecta. Pida al cliente que la introduzca de nuevo.' },
  { texts: ['negada 116', 'fondos insuficientes', 'sin fondos'], outcome: 'rejected', message: 'Fondos insuficientes en la cuenta del cliente.' },
  { texts: ['tarjeta vencida', 'expirad'], outcome: 'rejected', message: 'La tarjeta está vencida.' },
  {
    texts: ['negada 190'],
    outcome: 'rejected',
    message: 'El banco no reconoció los datos del titular. Verifique el tipo de cuenta y que la cédula sea la del titular de la tarjeta.',
  },
  {
    texts: ['valide su conexion'],
    outcome: 'terminal_error',
    message: 'El punto de venta no llega a SiTef. Revise el internet del local y que no haya una VPN activa.',
  },
  {
    texts: ['error pinpad', 'pinpad'],
    outcome: 'terminal_error',
    message:
      'El pinpad no responde. Revise que esté conectado. Si lo está, soporte técnico revisa el puerto donde SiTef lo busca con Ctrl+Alt+I → «Pinpad del punto de venta» → «Detectar el puerto del pinpad».',
  },
  {
    texts: ['terminal no registrad'],
    outcome: 'terminal_error',
    message: 'Esta terminal no está afiliada a esa red, así que por ahí no hay nada que procesar.',
  },
  {
    texts: ['documento incorrecto'],
    outcome: 'rejected',
    message:
      'No se encontró esa transacción en el lote abierto. Si el lote ya se cerró, la devolución del dinero se gestiona con el banco, no anulando.',
  },
  {
    texts: ['fallida'],
    outcome: 'rejected',
    message: 'El procesador del banco falló al autorizar. No se cobró: intente de nuevo, y si vuelve a fallar use otro punto de venta.',
  },
  { texts: ['lote vacio'], outcome: 'rejected', message: 'No hay transacciones en el lote.' },
  {
    texts: ['error cierre de lote'],
    outcome: 'terminal_error',
    message:
      'El equipo no pudo completar el cierre con el adquirente. Revise la conexión y reintente; si vuelve a fallar, use el cierre forzado.',
  },
  { texts: ['sin comprobante'], outcome: 'rejected', message: 'No hay ningún comprobante para reimprimir.' },
  { texts: ['cedula invalida'], outcome: 'bad_request', message: 'La cédula del cliente no es válida para el punto de venta.' },
  { texts: ['todos los campos son requeridos'], outcome: 'bad_request', message: 'El punto de venta rechazó el cobro por datos incompletos.' },
  { texts: ['valide el tipo de cuenta'], outcome: 'bad_request', message: 'El tipo de cuenta enviado no es válido.' },
];

// A bank's refusal in words the table does not list; "no aprobada" and "no autorizada"
// are refusals too, never an answer to look into.
const REFUSAL_WORDS = ['negad', 'denegad', 'rechaz', 'no aprobad', 'no autorizad'];

/** Accents dropped, lower case, white space collapsed: the form the table is written in. */
function fold(text: string): string {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/\s+/g, ' ').trim();
}

/** At most n characters; a longer text is cut, its trailing blanks dropped and "…" added. */
export function cutText(text: string, n: number): string {
  const chars = Array.from(text);
  return chars.length <= n ? text : `${chars.slice(0, n).join('').trimEnd()}…`;
}

/** The cashier's outcome and message for an agent's text and response code. */
export function classify(text: string | null | undefined, code?: string | null): Verdict {
  const folded = fold(text ?? '');
  const original = text ?? '';
  if (!folded) return { outcome: 'unknown', message: NO_RESULT_MESSAGE };
  if (folded.includes('monto no autorizado')) {
    return code === '5173999'
      ? { outcome: 'bad_request', message: 'El monto enviado al punto de venta no es válido.' }
      : { outcome: 'rejected', message: 'El banco no autorizó el monto. Puede estar por debajo del mínimo que acepta la terminal.' };
  }
  const row = CLASSIFY_TABLE.find((r) => r.texts.some((t) => folded.includes(t)));
  if (row) return { outcome: row.outcome, message: row.message };
  if (REFUSAL_WORDS.some((w) => folded.includes(w))) {
    return {
      outcome: 'rejected',
      message: `El banco negó la operación (${cutText(original, 80)}). El cliente puede intentar con otra tarjeta o consultar con su banco.`,
    };
  }
  return { outcome: 'unknown', message: `El punto de venta respondió: ${cutText(original, 160)}` };
}

/** The agent's text with white space collapsed and a leading copy of its code dropped; null when nothing is left. */
export function cleanDetail(text: string | null | undefined, code?: string | null): string | null {
  if (!text) return null;
  let clean = text.replace(/\s+/g, ' ').trim();
  if (code) {
    const leading = new RegExp(`^${code.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s+`);
    clean = clean.replace(leading, '');
  }
  return clean === '' ? null : clean;
}

/** Absent, empty or numerically zero; a code that is not a number counts as non-zero. */
function codeIsZero(code: string | null | undefined): boolean {
  if (code === null || code === undefined || code.trim() === '') return true;
  return /^\s*[+-]?\d+(\.\d+)?\s*$/.test(code) && Number(code) === 0;
}

function asText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

/**
 * The answer's keys lower-cased; a later key overwrites an earlier one of the same
 * lower case but keeps the earlier one's place. A Map: an answer's "__proto__" is a key.
 */
function lowerCaseKeys(answer: Record<string, unknown>): Map<string, unknown> {
  const record = new Map<string, unknown>();
  for (const [key, value] of Object.entries(answer)) record.set(key.toLowerCase(), value);
  return record;
}

/** The first key of the answer's own order that is in the list and holds something. */
function pick(record: Map<string, unknown>, names: readonly string[]): string | null {
  for (const [key, value] of record) {
    if (names.includes(key) && value !== null && value !== undefined && value !== '') return asText(value);
  }
  return null;
}

function lastFourDigits(cardNumber: string | null): string | null {
  const match = /(\d{4})$/.exec((cardNumber ?? '').replace(/\s+/g, ''));
  return match?.[1] ?? null;
}

/** "Tipo: VISA DEBITO" is "VISA DEBITO"; a brand that is all label keeps its text. */
function brandName(value: string | null): string | null {
  if (value === null) return null;
  const name = value.replace(/^[\s\S]*:\s*/, '').trim();
  return name === '' ? value : name;
}

/** One agent answer as the page reads it; `fallback` is the message when the answer says nothing. */
export function toResult(answer: unknown, fallback: string): TerminalResult {
  if (!isJsonObject(answer)) return { approved: false, outcome: 'unknown', message: fallback, raw: answer };
  const record = lowerCaseKeys(answer);
  const code = pick(record, CODE_KEYS);
  const text = pick(record, TEXT_KEYS);
  const voucher = pick(record, VOUCHER_KEYS);
  const words = `${text ?? ''} ${voucher ?? ''}`.toLowerCase();
  const approved =
    APPROVAL_WORDS.some((w) => words.includes(w)) && !APPROVAL_VETOES.some((w) => words.includes(w)) && codeIsZero(code);
  const detail = cleanDetail(text, code) ?? cleanDetail(voucher, code);
  let verdict: Verdict = { outcome: 'approved', message: APPROVED_MESSAGE };
  if (!approved) {
    verdict = classify(detail, code);
    if (verdict.outcome === 'unknown' && !detail) verdict = { outcome: 'unknown', message: fallback };
  }
  return {
    approved,
    outcome: verdict.outcome,
    message: verdict.message,
    detail,
    code,
    reference: pick(record, REFERENCE_KEYS),
    authCode: pick(record, AUTH_CODE_KEYS),
    cardLast4: lastFourDigits(pick(record, CARD_NUMBER_KEYS)),
    cardBrand: brandName(pick(record, BRAND_KEYS)),
    batch: pick(record, BATCH_KEYS),
    voucher,
    cardBank: pick(record, ['bancotarjeta']),
    acquirerBank: pick(record, ['bancoadquiriente']),
    txType: pick(record, ['tipotrx']),
    batchTotals: parseBatchTotals(voucher),
    raw: answer,
  };
}

/**
 * Reports and reprints answer with a voucher but without a charge's approval words: such
 * an answer with no refusal in it counts as done, under `message`.
 */
export function informational(result: TerminalResult, message: string): TerminalResult {
  if (result.approved) return { ...result, message };
  const detail = (result.detail ?? '').toLowerCase();
  const done = Boolean(result.voucher) && codeIsZero(result.code) && !INFORMATIONAL_VETOES.some((w) => detail.includes(w));
  return done ? { ...result, approved: true, outcome: 'approved', message } : result;
}

/** "1.234,56" is 1234.56; text that is no amount is null. */
function voucherAmount(text: string | undefined): number | null {
  if (text === undefined) return null;
  const normalised = text.replace(/\./g, '').replace(',', '.');
  if (!/^-?\d+(\.\d+)?$/.test(normalised)) return null;
  return Number(normalised);
}

const amountAfter = (voucher: string, label: string): number | null =>
  voucherAmount(new RegExp(`${label}\\s+Bs\\s*(-?[\\d.,]+)`).exec(voucher)?.[1]);

const countBefore = (voucher: string, label: string): number | null => {
  const digits = new RegExp(`(\\d{3}) ${label}\\s+Bs`).exec(voucher)?.[1];
  return digits === undefined ? null : Number(digits);
};

/** The totals a close or report voucher prints; null when it prints none of the three amounts. */
export function parseBatchTotals(voucher: string | null | undefined): BatchTotals | null {
  if (!voucher) return null;
  const creditBs = amountAfter(voucher, 'Total TDC');
  const debitBs = amountAfter(voucher, 'Total TDD');
  const totalBs = amountAfter(voucher, 'Total TDC\\+TDD');
  if (creditBs === null && debitBs === null && totalBs === null) return null;
  const header = /Terminal\s+Lote\s+S\/N POS[ \t]*\r?\n\s*(\S+)\s+(\S+)/.exec(voucher);
  return {
    terminal: header?.[1] ?? null,
    batch: header?.[2] ?? null,
    creditBs,
    creditCount: countBefore(voucher, 'TOTAL CREDITO'),
    debitBs,
    debitCount: countBefore(voucher, 'TOTAL DEBITO'),
    totalBs,
    verifierCode: /CODIGO VERIFICADOR:\s*(\S+)/.exec(voucher)?.[1] ?? null,
  };
}
