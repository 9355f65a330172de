// Closes of wireless card terminals, transcribed by a cashier from the terminal's
// printout: what all tills of the branch charged with that terminal since its last
// close, and the close itself, compared with it. A close is kept once by its form
// `id`: sent again, it answers what it answered the first time.
import { Failure, objectBody, ok, type RequestContext, type Route } from './http';
import { createRecord, tillOf } from './records';
import { recordsOf } from './state';

const KIND = 'wirelessBatchCloses';

const cents = (x: number): number => Math.round(x * 100) / 100;

interface SystemFigures {
  cobros: number;
  creditoBs: number;
  debitoBs: number;
}

function lastClose(ctx: RequestContext, code: string): Record<string, unknown> | undefined {
  const branchId = tillOf(ctx).branchId;
  return recordsOf(ctx.state, KIND)
    .filter((r) => r.branchId === branchId && r.metodo === code)
    .at(-1);
}

/** Card payments of the branch's sales made with that terminal after `since` (ISO time, or null: all). */
function systemFigures(ctx: RequestContext, code: string, since: string | null): SystemFigures {
  const branchId = tillOf(ctx).branchId;
  const from = since === null ? -Infinity : Date.parse(since);
  const figures: SystemFigures = { cobros: 0, creditoBs: 0, debitoBs: 0 };
  for (const sale of recordsOf(ctx.state, 'sales')) {
    if (sale.branchId !== branchId || Date.parse(String(sale.receivedAt)) <= from) continue;
    const payments = Array.isArray(sale.payments) ? (sale.payments as Record<string, unknown>[]) : [];
    for (const p of payments) {
      if (p.posTerminalCode !== code) continue;
      const bs = typeof p.amountBs === 'number' ? p.amountBs : 0;
      figures.cobros += 1;
      if (String(p.cardType ?? '').toLowerCase() === 'credito') figures.creditoBs += bs;
      else figures.debitoBs += bs;
    }
  }
  return { cobros: figures.cobros, creditoBs: cents(figures.creditoBs), debitoBs: cents(figures.debitoBs) };
}

function summary(ctx: RequestContext) {
  const code = ctx.params.code ?? '';
  const last = lastClose(ctx, code);
  const desde = last ? String(last.closedAt) : null;
  return ok({ sistema: systemFigures(ctx, code, desde), desde, ultimoLote: last ? last.lote : null });
}

function amountField(body: Record<string, unknown>, name: string): number {
  const value = typeof body[name] === 'string' ? Number(body[name]) : body[name];
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0 || cents(value) !== value) {
    throw new Failure(400, `«${name}» debe ser un monto en bolívares, con hasta 2 decimales.`, { [name]: 'invalid' });
  }
  return value;
}

function close(ctx: RequestContext) {
  const body = objectBody(ctx);
  const id = typeof body.id === 'string' ? body.id.trim() : '';
  const metodo = typeof body.metodo === 'string' ? body.metodo.trim() : '';
  const lote = String(body.lote ?? '').trim();
  const cantidad = typeof body.cantidad === 'string' ? Number(body.cantidad) : body.cantidad;
  if (!id) throw new Failure(400, 'Falta el «id» del cierre.', { id: 'required' });
  if (!metodo) throw new Failure(400, 'Falta el «metodo» del punto de venta.', { metodo: 'required' });
  if (!/^\d{1,10}$/.test(lote)) throw new Failure(400, 'El «lote» lleva sólo dígitos, hasta 10.', { lote: 'invalid' });
  if (typeof cantidad !== 'number' || !Number.isInteger(cantidad) || cantidad < 0 || cantidad > 999_999) {
    throw new Failure(400, 'La «cantidad» es un número entero.', { cantidad: 'invalid' });
  }
  const debitoBs = amountField(body, 'debitoBs');
  const creditoBs = amountField(body, 'creditoBs');

  const kept = recordsOf(ctx.state, KIND).find((r) => r.id === id);
  if (kept) return ok(kept.answer);

  const last = lastClose(ctx, metodo);
  const desde = last ? String(last.closedAt) : null;
  const system = systemFigures(ctx, metodo, desde);
  const debit = cents(debitoBs - system.debitoBs);
  const credit = cents(creditoBs - system.creditoBs);
  const total = cents(debit + credit);
  const cuadra = Math.abs(total) < 0.005;
  const answer = {
    lote,
    comparacion: { cuadra, totalBs: total, debitoBs: debit, creditoBs: credit, desgloseTorcido: cuadra && (Math.abs(debit) >= 0.005 || Math.abs(credit) >= 0.005) },
    desde,
    sistemaCobros: system.cobros,
    sistemaCreditoBs: system.creditoBs,
    sistemaDebitoBs: system.debitoBs,
  };
  const cajeroId = typeof body.cajeroId === 'string' ? body.cajeroId : null;
  // createRecord gives every record a fresh id: the form's id goes back over it.
  createRecord(ctx, KIND, {}, { id, metodo, lote, cantidad, debitoBs, creditoBs, cajeroId, closedAt: new Date().toISOString(), answer });
  return ok(answer);
}

export const wirelessBatchRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/control-de-caja/lote-del-punto/:code', access: 'terminal', handle: summary },
  { method: 'POST', pattern: '/v1/control-de-caja/lote-del-punto', access: 'terminal', handle: close },
];
