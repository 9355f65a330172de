// The till's own numbers: provisional sale numbers (series × 1,000,000 + sequence) and
// the deposit/payout voucher numbers. Every counter advances in one UPDATE … RETURNING,
// so a crash may skip a number but never hands one out twice.
import { execute, select } from './db';

export type MovementKind = 'deposit' | 'payout';

/** The series a till uses before the server gives one: its code's digits, kept in 1..999. */
export function seriesFromTillCode(code: string | null | undefined): number {
  const digits = (code ?? '').replace(/\D/g, '');
  if (!digits) return 1;
  return Math.min(999, Math.max(1, Number(digits)));
}

export async function nextProvisionalNumber(terminalId: string, terminalCode: string | null): Promise<string> {
  await execute('INSERT OR IGNORE INTO terminal_local_counter (terminal_id, last_number) VALUES (?, 0)', [terminalId]);
  const [row] = await select<{ last_number: number; series: number | null }>(
    `UPDATE terminal_local_counter SET last_number = last_number + 1
     WHERE terminal_id = ? RETURNING last_number, series`,
    [terminalId],
  );
  if (!row) throw new Error(`No se pudo tomar el número provisional de la caja ${terminalId}.`);
  const series = row.series !== null && row.series >= 1 ? row.series : seriesFromTillCode(terminalCode);
  return String(series * 1_000_000 + row.last_number);
}

/** Raises the till's sequence to `lastNumber`; never lowers it. */
export async function seedProvisionalCounter(terminalId: string, lastNumber: number): Promise<void> {
  if (!Number.isFinite(lastNumber) || lastNumber <= 0) return;
  await execute(
    `INSERT INTO terminal_local_counter (terminal_id, last_number) VALUES (?, ?)
     ON CONFLICT(terminal_id) DO UPDATE SET last_number = MAX(last_number, excluded.last_number)`,
    [terminalId, Math.trunc(lastNumber)],
  );
}

/** Stores the series the server gave the till (an integer of 1 or more). */
export async function guardarSerieDeLaCaja(terminalId: string, series: number): Promise<void> {
  if (!Number.isInteger(series) || series < 1) return;
  await execute(
    `INSERT INTO terminal_local_counter (terminal_id, last_number, series) VALUES (?, 0, ?)
     ON CONFLICT(terminal_id) DO UPDATE SET series = excluded.series`,
    [terminalId, series],
  );
}

export function movementVoucherNumber(kind: MovementKind, terminalCode: string | null, n: number): string {
  const code = terminalCode?.trim() || 'CAJA';
  return `${kind === 'deposit' ? 'CAR' : 'RET'}-${code}-${String(n).padStart(6, '0')}`;
}

function checkKind(kind: string): asserts kind is MovementKind {
  if (kind !== 'deposit' && kind !== 'payout') throw new Error(`Tipo de movimiento desconocido: ${kind}`);
}

export async function siguienteNumeroDeMovimiento(kind: MovementKind, terminalCode: string | null): Promise<string> {
  checkKind(kind);
  await execute('INSERT OR IGNORE INTO movimiento_counter (tipo, ultimo) VALUES (?, 0)', [kind]);
  const [row] = await select<{ ultimo: number }>(
    'UPDATE movimiento_counter SET ultimo = ultimo + 1 WHERE tipo = ? RETURNING ultimo',
    [kind],
  );
  if (!row) throw new Error(`No se pudo tomar el número de ${kind}.`);
  return movementVoucherNumber(kind, terminalCode, row.ultimo);
}

/** Raises each voucher counter to the number the server knows (never lowers). */
export async function sembrarNumerosDeMovimiento(numbers: Partial<Record<MovementKind, number>>): Promise<void> {
  for (const kind of ['deposit', 'payout'] as const) {
    const n = numbers[kind];
    if (typeof n !== 'number' || !Number.isFinite(n) || n <= 0) continue;
    await execute(
      `INSERT INTO movimiento_counter (tipo, ultimo) VALUES (?, ?)
       ON CONFLICT(tipo) DO UPDATE SET ultimo = MAX(ultimo, excluded.ultimo)`,
      [kind, Math.trunc(n)],
    );
  }
}
