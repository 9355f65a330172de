// The bank services under /v1/payment-validations/: a mobile payment or transfer
// checked against the simulated bank, change and refunds sent by mobile payment,
// the lookup of an unconfirmed change, the idle and unconfirmed lists of a till, and
// the connection test, report and bank close. Every request that may query the bank
// or move money is idempotent by its `clientUuid`, per till.
import bcrypt from 'bcryptjs';
import { randomUUID } from 'node:crypto';
import { Failure, identifiedBody, objectBody, ok, type RequestContext, type Route } from './http';
import { bankOf, localDate, newBankReference, takeOutcome, type BankPayment, type BankService } from './payment-validations-bank';
import { tillOf } from './records';
import { addRecord, recordsOf, type SimState } from './state';

const KIND = 'paymentValidations';
type Tipo = BankService | 'vuelto';

/** What the bank services keep of each query and transfer: the answer the page reads, plus who asked. */
interface Operation {
  id: string;
  ok: boolean;
  mensaje: string;
  estado: string;
  veredicto: string | null;
  codigo: string | null;
  textoDelBanco: string | null;
  voucher: string | null;
  tipo: Tipo;
  metodo: string | null;
  creadoEl: string;
  montoBs: number;
  referencia: string | null;
  referenciaDelBanco: string | null;
  autorizacion: string | null;
  factura: string | null;
  clientUuid: string;
  terminalId: string;
  branchId: string;
  cajeroId: string | null;
  origen: string | null;
  motivo: string | null;
  /** The bank of the branch's account the money came into or left from. */
  bancoDelComercio: string | null;
  /** The supervisor who authorised money leaving; never the PIN. */
  autorizadoPor: string | null;
  /** Validations: the client UUID of the sale that used it. */
  usadoPor: string | null;
}

const PUBLIC_FIELDS = [
  'id', 'ok', 'mensaje', 'estado', 'veredicto', 'codigo', 'textoDelBanco', 'voucher', 'tipo', 'metodo', 'creadoEl',
  'montoBs', 'referencia', 'referenciaDelBanco', 'autorizacion', 'factura', 'clientUuid',
] as const;

const answer = (op: Operation) => ok(Object.fromEntries(PUBLIC_FIELDS.map((f) => [f, op[f]])));
const operations = (state: SimState) => recordsOf(state, KIND) as unknown as Operation[];

/** Money in the bank's way of writing it: "Bs. 1.250,50". */
export function bolivars(amount: number): string {
  const [whole, cents] = amount.toFixed(2).split('.');
  return `Bs. ${(whole ?? '0').replace(/\B(?=(\d{3})+(?!\d))/g, '.')},${cents ?? '00'}`;
}

/** An amount as sent: a number, or text with "," or "." as the decimal point. */
function amountOf(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value.replace(',', '.')) : NaN;
  if (!Number.isFinite(n) || n <= 0) throw new Failure(422, 'Falta el monto en Bs: tiene que ser mayor que cero.');
  return Math.round(n * 100) / 100;
}

function bankCodeOf(value: unknown, what: string): string {
  const code = typeof value === 'number' ? String(value).padStart(4, '0') : typeof value === 'string' ? value.trim() : '';
  if (!/^\d{4}$/.test(code)) throw new Failure(422, `Falta ${what}: el código de cuatro dígitos.`);
  return code;
}

const optionalText = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);

/** "v-12.345.678" and "V12345678" are the same document. */
const cleanDocument = (value: unknown): string => (typeof value === 'string' ? value.toUpperCase().replace(/[^VEJGP0-9]/g, '') : '');

function checkPhone(value: unknown, whose: string): string {
  if (typeof value !== 'string' || !/^04\d{9}$/.test(value)) throw new Failure(422, `El teléfono ${whose} son 11 dígitos: 04…`);
  return value;
}

function checkDocument(value: unknown, whose: string): string {
  const doc = cleanDocument(value);
  if (!/^[VEJGP]?\d{5,10}$/.test(doc)) throw new Failure(422, `La cédula o el RIF ${whose}: letra y números.`);
  return doc;
}

/** Same person: equal digits, and equal letters when both carry one. */
function sameDocument(a: string, b: string): boolean {
  const letter = (d: string) => (/^[A-Z]/.test(d) ? d[0] : '');
  const digits = (d: string) => d.replace(/^[A-Z]/, '');
  return digits(a) === digits(b) && (!letter(a) || !letter(b) || letter(a) === letter(b));
}

/** The earlier operation of this till under this client UUID, of the same family. */
function earlier(ctx: RequestContext, clientUuid: string, family: 'validacion' | 'vuelto'): Operation | undefined {
  const till = tillOf(ctx).id;
  return operations(ctx.state).find((op) => op.terminalId === till && op.clientUuid === clientUuid && (op.tipo === 'vuelto') === (family === 'vuelto'));
}

function newOperation(ctx: RequestContext, body: Record<string, unknown>, fields: Partial<Operation> & Pick<Operation, 'tipo' | 'montoBs'>): Operation {
  const terminal = tillOf(ctx);
  const op: Operation = {
    id: randomUUID(), ok: false, mensaje: '', estado: 'sin_respuesta', veredicto: null, codigo: null, textoDelBanco: null,
    voucher: null, metodo: null, creadoEl: new Date().toISOString(), referencia: null, referenciaDelBanco: null,
    autorizacion: null, factura: optionalText(body.factura), clientUuid: String(body.clientUuid), terminalId: terminal.id,
    branchId: terminal.branchId, cajeroId: optionalText(body.cajeroId) ?? ctx.user?.id ?? null, origen: optionalText(body.origen),
    motivo: optionalText(body.motivo), bancoDelComercio: null, autorizadoPor: null, usadoPor: null,
    ...fields,
  };
  addRecord(ctx.state, KIND, op as unknown as Record<string, unknown>);
  return op;
}

/** The bank would not answer: nothing was decided, so the same client UUID may ask again. */
const silent = (op: Operation) => op.estado === 'sin_respuesta';

const SILENCE = { ok: false, estado: 'sin_respuesta', veredicto: 'banco_sin_respuesta', codigo: null, textoDelBanco: null };
const MISCONFIGURED = {
  ok: false, estado: 'rechazado', veredicto: 'configuracion', codigo: '91', textoDelBanco: 'USUARIO O CLAVE INVALIDA',
  mensaje: 'SiTef rechazó el usuario o la clave de la sucursal: hay que revisar la configuración del servicio.',
};

function voucherOf(title: string, op: Operation, extra: string[]): string {
  return [title, `FECHA: ${op.creadoEl.slice(0, 10)}`, `MONTO: ${bolivars(op.montoBs)}`, ...extra, `AUTORIZACION: ${op.autorizacion ?? ''}`, 'APROBADO'].join('\n');
}

// ---- validation ------------------------------------------------------------------

function validate(ctx: RequestContext) {
  const body = identifiedBody(ctx, 'la validación', ['clientUuid']);
  const again = earlier(ctx, String(body.clientUuid), 'validacion');
  if (again && !silent(again)) return answer(again); // already decided: never a second query

  const servicio = body.servicio;
  if (servicio !== 'pago_movil' && servicio !== 'transferencia') throw new Failure(422, 'El servicio es «pago_movil» o «transferencia».');
  const referencia = typeof body.referencia === 'string' ? body.referencia : '';
  if (!/^\d{8,12}$/.test(referencia)) throw new Failure(422, 'La referencia son de 8 a 12 dígitos.');
  const banco = bankCodeOf(body.bancoDelCliente, 'el banco de quien pagó');
  const montoBs = amountOf(body.monto);
  const telefono = servicio === 'pago_movil' ? checkPhone(body.telefono, 'de quien pagó') : null;
  const documento = servicio === 'transferencia' ? checkDocument(body.documento, 'de quien pagó') : null;
  const receptor = body.bancoReceptor === undefined || body.bancoReceptor === '' ? null : bankCodeOf(body.bancoReceptor, 'el banco que recibe');
  const fecha = optionalText(body.fecha);

  const op = again ?? newOperation(ctx, body, { tipo: servicio, montoBs });
  Object.assign(op, { montoBs, referencia, metodo: optionalText(body.metodo), creadoEl: new Date().toISOString() });
  const bank = bankOf(ctx.state);
  const scripted = takeOutcome(bank);
  if (scripted?.outcome === 'configuracion') return answer(Object.assign(op, MISCONFIGURED));
  if (scripted) return answer(Object.assign(op, SILENCE, { mensaje: 'SiTef no respondió a la consulta del pago.' }));

  bank.consultas += 1;
  const candidates = bank.pagos.filter((p) => p.tipo === servicio && p.referencia.endsWith(referencia) && p.banco === banco
    && (!receptor || p.receptor === receptor) && (!fecha || p.fecha === fecha));
  const found = candidates.find((p) => Math.abs(p.montoBs - montoBs) < 0.005
    && (telefono ? p.telefono === telefono : sameDocument(cleanDocument(p.documento), documento ?? '')));
  if (!found) {
    const payer = telefono ? 'el teléfono' : 'la cédula';
    const mensaje = candidates.length > 0
      ? `El banco tiene un pago con esa referencia, pero el monto o ${payer} de quien pagó no coinciden.`
      : `El banco no tiene un pago con esos datos: revise la referencia, el banco, el monto y ${payer} de quien pagó.`;
    return answer(Object.assign(op, { ok: false, estado: 'rechazado', veredicto: 'no_coincide', codigo: '14', textoDelBanco: 'PAGO NO ENCONTRADO', mensaje }));
  }
  const taken = operations(ctx.state).find((other) => other !== op && other.ok && other.tipo === servicio && other.referenciaDelBanco === found.referencia && other.bancoDelComercio === found.receptor);
  if (taken) {
    return answer(Object.assign(op, {
      ok: false, estado: 'rechazado', veredicto: 'ya_validado', codigo: '94', textoDelBanco: 'PAGO YA CONSULTADO', referenciaDelBanco: found.referencia,
      mensaje: `Ese pago ya se validó (ref. ${found.referencia}, ${taken.creadoEl.slice(0, 10)}): no se puede usar dos veces.`,
    }));
  }
  return answer(approve(op, found));
}

function approve(op: Operation, found: BankPayment & { receptor: string }): Operation {
  Object.assign(op, {
    ok: true, estado: 'validado', veredicto: 'aprobado', codigo: '00', textoDelBanco: 'APROBADO', montoBs: found.montoBs,
    referenciaDelBanco: found.referencia, bancoDelComercio: found.receptor, autorizacion: String(100000 + Math.floor(Math.random() * 900000)),
    mensaje: `Pago confirmado por el banco: ${bolivars(found.montoBs)}, ref. ${found.referencia}.`,
  });
  op.voucher = voucherOf(op.tipo === 'pago_movil' ? 'SITEF - PAGO MOVIL' : 'SITEF - TRANSFERENCIA', op, [`BANCO: ${found.banco}`, `REF: ${found.referencia}`]);
  return op;
}

// ---- change and refunds ------------------------------------------------------------

/** The supervisor who authorises this transfer, when the till's configuration asks a PIN. */
function authorisedBy(ctx: RequestContext, body: Record<string, unknown>): string | null {
  const auth = body.autorizacion;
  const pidePin = (tillOf(ctx).devices?.paymentServices?.vuelto as { pidePin?: unknown } | undefined)?.pidePin === true;
  if (auth === undefined || auth === null) {
    if (pidePin) throw new Failure(403, 'Falta la autorización de un supervisor: esta caja pide el PIN para mandar dinero.');
    return null;
  }
  const { pin, usuarioId } = auth as { pin?: unknown; usuarioId?: unknown };
  const user = typeof usuarioId === 'string' ? ctx.state.users.get(usuarioId) : undefined;
  const valid = user?.isActive && user.pinHash && typeof pin === 'string' && bcrypt.compareSync(pin, user.pinHash);
  if (!valid || !user.permissions.includes('pos.vuelto')) throw new Failure(403, 'La autorización no vale: ese supervisor no puede autorizar el envío.');
  return user.id;
}

function sendChange(ctx: RequestContext) {
  const body = identifiedBody(ctx, 'el vuelto', ['clientUuid']);
  const again = earlier(ctx, String(body.clientUuid), 'vuelto');
  if (again && !silent(again)) return answer(again); // never a second transfer

  const banco = bankCodeOf(body.bancoDelCliente, 'el banco del cliente');
  const montoBs = amountOf(body.monto);
  const telefono = checkPhone(body.telefono, 'del cliente');
  checkDocument(body.documento, 'del cliente');
  const bank = bankOf(ctx.state);
  const desde = body.bancoDelComercio === undefined || body.bancoDelComercio === '' ? bank.cuentas[0] ?? null : bankCodeOf(body.bancoDelComercio, 'el banco de donde sale');
  const autorizadoPor = authorisedBy(ctx, body);
  const reembolso = body.motivo === 'reembolso';
  const what = reembolso ? 'reembolso' : 'vuelto';

  const op = again ?? newOperation(ctx, body, { tipo: 'vuelto', montoBs });
  Object.assign(op, { montoBs, bancoDelComercio: desde, autorizadoPor, creadoEl: new Date().toISOString() });
  const scripted = takeOutcome(bank);
  if (scripted?.outcome === 'configuracion') return answer(Object.assign(op, MISCONFIGURED));
  if (scripted?.outcome === 'sin_respuesta') return answer(Object.assign(op, SILENCE, { mensaje: `SiTef no respondió: el ${what} no salió.` }));
  if (scripted?.outcome === 'rechazado') {
    return answer(Object.assign(op, { ok: false, estado: 'rechazado', veredicto: 'rechazado', codigo: '51', textoDelBanco: 'FONDOS INSUFICIENTES', mensaje: `El banco rechazó el ${what}: fondos insuficientes en la cuenta del comercio.` }));
  }
  const transfer = { referenciaDelBanco: newBankReference(bank), banco, telefono, montoBs };
  if (scripted?.outcome === 'no_se_sabe') {
    if (scripted.salio) bank.enviadas.push(transfer);
    bank.sinConfirmar.set(op.id, scripted.salio ? transfer : null);
    return answer(Object.assign(op, { ok: false, estado: 'no_se_sabe', veredicto: 'banco_sin_respuesta', codigo: null, textoDelBanco: null, mensaje: `SiTef no confirmó si el ${what} de ${bolivars(montoBs)} salió.` }));
  }
  bank.enviadas.push(transfer);
  return answer(sent(op, transfer, reembolso));
}

function sent(op: Operation, transfer: { referenciaDelBanco: string; banco: string; telefono: string }, reembolso: boolean): Operation {
  Object.assign(op, {
    ok: true, estado: 'enviado', veredicto: 'aprobado', codigo: '00', textoDelBanco: 'APROBADO', referenciaDelBanco: transfer.referenciaDelBanco,
    autorizacion: String(100000 + Math.floor(Math.random() * 900000)),
    mensaje: `${reembolso ? 'Reembolso' : 'Vuelto'} enviado: ${bolivars(op.montoBs)} al ${transfer.telefono}, ref. ${transfer.referenciaDelBanco}.`,
  });
  op.voucher = voucherOf('SITEF - VUELTO PAGO MOVIL', op, [`BANCO DESTINO: ${transfer.banco}`, `TELEFONO: ${transfer.telefono}`, `REF: ${transfer.referenciaDelBanco}`]);
  return op;
}

/** An unconfirmed change looked up in the bank's report: it left, it did not, or still unknown. */
function findChange(ctx: RequestContext) {
  const op = operations(ctx.state).find((o) => o.id === ctx.params.id && o.tipo === 'vuelto' && o.branchId === tillOf(ctx).branchId);
  if (!op) throw new Failure(404, 'Ese vuelto no está en el servidor.');
  if (op.estado !== 'no_se_sabe') return answer(op);
  const bank = bankOf(ctx.state);
  const scripted = takeOutcome(bank);
  if (scripted) return answer({ ...op, mensaje: 'SiTef no respondió al buscar en el reporte: el vuelto sigue sin confirmar.' });
  bank.consultas += 1;
  const transfer = bank.sinConfirmar.get(op.id);
  bank.sinConfirmar.delete(op.id);
  if (transfer) return answer(sent(op, transfer, op.motivo === 'reembolso'));
  return answer(Object.assign(op, {
    ok: false, estado: 'no_salio', veredicto: 'no_encontrado', codigo: '14', textoDelBanco: 'NO ENCONTRADO',
    mensaje: 'El vuelto no está en el reporte del banco: no salió.',
  }));
}

// ---- lists of the till -------------------------------------------------------------

const ofThisTill = (ctx: RequestContext) => operations(ctx.state).filter((op) => op.terminalId === tillOf(ctx).id);

const idle = (ctx: RequestContext) => ok(ofThisTill(ctx).filter((op) => op.ok && op.tipo !== 'vuelto' && !op.usadoPor).map((op) => answer(op).body));

const unconfirmed = (ctx: RequestContext) => ok(ofThisTill(ctx).filter((op) => op.estado === 'no_se_sabe').map((op) => answer(op).body));

/**
 * For the sale route: a validation another sale already used, else null. A sale's own
 * retry (the same client UUID) is not another sale. Marks the validations as used.
 */
export function claimValidations(state: SimState, saleClientUuid: string, ids: string[]): Failure | null {
  const claimed = operations(state).filter((op) => ids.includes(op.id) && op.tipo !== 'vuelto');
  const used = claimed.find((op) => op.usadoPor && op.usadoPor !== saleClientUuid);
  if (used) {
    return new Failure(409, `El pago validado de ${bolivars(used.montoBs)} (ref. ${used.referenciaDelBanco ?? used.referencia ?? '—'}) ya se usó en otra venta: no se cobra dos veces.`);
  }
  for (const op of claimed) op.usadoPor = saleClientUuid;
  return null;
}

// ---- connection test, report, close ------------------------------------------------

function probe(ctx: RequestContext) {
  const scripted = takeOutcome(bankOf(ctx.state));
  if (scripted?.outcome === 'configuracion') return ok({ conecta: false, mensaje: MISCONFIGURED.mensaje });
  if (scripted) return ok({ conecta: false, mensaje: 'SiTef no respondió a la prueba de comunicación.' });
  return ok({ conecta: true, mensaje: 'SiTef respondió: la conexión con el servicio de pagos funciona.' });
}

const dayOf = (op: Operation) => localDate(new Date(op.creadoEl));
const moved = (op: Operation) => op.ok && (op.estado === 'validado' || op.estado === 'enviado');
const line = '-'.repeat(38);
const slashDate = (ymd: string) => ymd.split('-').reverse().join('/');
const localTime = (iso: string) => new Date(iso).toTimeString().slice(0, 5);

function report(ctx: RequestContext) {
  const body = objectBody(ctx);
  const desde = typeof body.desde === 'string' ? body.desde : '';
  const hasta = typeof body.hasta === 'string' && body.hasta ? body.hasta : desde;
  if (!/^\d{4}-\d{2}-\d{2}$/.test(desde) || !/^\d{4}-\d{2}-\d{2}$/.test(hasta)) throw new Failure(422, 'Las fechas del reporte son AAAA-MM-DD.');
  if (hasta < desde) throw new Failure(422, '«Hasta» no puede ser antes de «Desde».');
  const scripted = takeOutcome(bankOf(ctx.state));
  if (scripted) return ok({ ok: false, mensaje: 'SiTef no respondió: no hay reporte.', texto: '' });

  const branch = tillOf(ctx).branchId;
  const ops = operations(ctx.state).filter((op) => op.branchId === branch && moved(op) && dayOf(op) >= desde && dayOf(op) <= hasta);
  const detallado = body.detallado === true;
  const lines = [detallado ? 'REPORTE DETALLADO - PAGOS SiTef' : 'REPORTE TOTAL - PAGOS SiTef', `Del ${slashDate(desde)} al ${slashDate(hasta)}`, line];
  if (ops.length === 0) lines.push('SIN OPERACIONES');
  else if (detallado) {
    for (const op of ops) {
      lines.push(`${localTime(op.creadoEl)}  ${op.tipo.toUpperCase().replace('_', ' ')}  ${op.bancoDelComercio ?? ''}  ${bolivars(op.montoBs)}`, `  Ref ${op.referenciaDelBanco ?? '—'}  ${op.estado.toUpperCase()}`);
    }
  } else {
    const byBank = new Map<string, Operation[]>();
    for (const op of ops) byBank.set(op.bancoDelComercio ?? '—', [...(byBank.get(op.bancoDelComercio ?? '—') ?? []), op]);
    for (const [code, list] of byBank) {
      const total = (t: (op: Operation) => boolean) => { const l = list.filter(t); return `${l.length}  ${bolivars(l.reduce((a, op) => a + op.montoBs, 0))}`; };
      lines.push(`Banco ${code}`, `  Recibidos  ${total((op) => op.tipo !== 'vuelto')}`, `  Enviados   ${total((op) => op.tipo === 'vuelto')}`);
    }
  }
  return ok({ ok: true, mensaje: `Reporte de ${ops.length} operación(es).`, texto: lines.join('\n') });
}

function close(ctx: RequestContext) {
  const body = objectBody(ctx);
  const code = bankCodeOf(body.banco, 'el banco a cerrar');
  const bank = bankOf(ctx.state);
  const scripted = takeOutcome(bank);
  if (scripted) return ok({ ok: false, mensaje: 'SiTef no respondió: el lote no se cerró.', texto: '' });
  const today = localDate(new Date());
  const branch = tillOf(ctx).branchId;
  const key = `${branch}|${code}|${today}`;
  const head = ['CIERRE POR BANCO - SiTef', `Banco: ${code}`, `Fecha: ${slashDate(today)}`, line];
  if (bank.cierres.has(key)) return ok({ ok: true, mensaje: 'LOTE VACIO: ese banco ya se cerró hoy.', texto: [...head, 'LOTE VACIO'].join('\n') });
  bank.cierres.add(key);
  const ops = operations(ctx.state).filter((op) => op.branchId === branch && moved(op) && op.bancoDelComercio === code && dayOf(op) === today);
  const total = ops.reduce((a, op) => a + op.montoBs, 0);
  return ok({ ok: true, mensaje: `Lote del banco ${code} cerrado.`, texto: [...head, `Operaciones: ${ops.length}`, `Total: ${bolivars(total)}`, 'LOTE CERRADO'].join('\n') });
}

const P = '/v1/payment-validations';

export const paymentValidationRoutes: Route[] = [
  { method: 'POST', pattern: `${P}/validar`, access: 'user', handle: validate },
  { method: 'POST', pattern: `${P}/vueltos`, access: 'user', handle: sendChange },
  { method: 'POST', pattern: `${P}/vueltos/:id/buscar`, access: 'user', handle: findChange },
  { method: 'GET', pattern: `${P}/sin-usar`, access: 'user', handle: idle },
  { method: 'GET', pattern: `${P}/vueltos/sin-confirmar`, access: 'user', handle: unconfirmed },
  { method: 'POST', pattern: `${P}/prueba`, access: 'user', handle: probe },
  { method: 'POST', pattern: `${P}/reporte`, access: 'user', handle: report },
  { method: 'POST', pattern: `${P}/cierre`, access: 'user', handle: close },
];

