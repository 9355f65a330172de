// The till's counters and devices as the server keeps them: the last provisional
// and thermal numbers it saw, the fiscal-printer binding and IGTF switch, the
// equipment the till reports, and the payment services contracted for it.
import { Failure, objectBody, ok, textField, type RequestContext, type Route } from './http';
import { addRecord, type SimTerminal, type TerminalDevices } from './state';

/** An administrator's "Habilitar emparejamiento" opens binding for this long. */
export const FISCAL_PAIRING_WINDOW_MS = 30 * 60_000;

export const NO_PAYMENT_SERVICES = { datos: {}, proveedor: null, servicios: [], vuelto: { pidePin: true } };

// The access check put the terminal there: every route here needs a key.
const tillOf = (ctx: RequestContext) => ctx.terminal as SimTerminal;
const devicesOf = (ctx: RequestContext): TerminalDevices => tillOf(ctx).devices ?? {};

/** Devices are replaced, never edited in place: the seed object must stay as it was for a reset. */
function changeDevices(terminal: SimTerminal, changes: Partial<TerminalDevices>): void {
  terminal.devices = { ...terminal.devices, ...changes };
}

/** The device fields of GET terminals/me. */
export function deviceFields(terminal: SimTerminal) {
  const d = terminal.devices ?? {};
  return {
    fiscalPrinterSerial: d.fiscalPrinterSerial ?? null,
    fiscalPairingArmedAt: d.fiscalPairingArmedAt ?? null,
    fiscalIgtfEnabled: d.fiscalIgtfEnabled ?? false,
  };
}

const lastProvisional = (ctx: RequestContext) => ok({ lastNumber: devicesOf(ctx).lastProvisional ?? 0 });

function ultimasFacturasTermicas(ctx: RequestContext) {
  const d = devicesOf(ctx);
  return ok({ ultimaFactura: d.ultimaFactura ?? 0, ultimaNotaDeCredito: d.ultimaNotaDeCredito ?? 0, ultimaNotaDeDebito: d.ultimaNotaDeDebito ?? 0 });
}

function fiscalIgtf(ctx: RequestContext) {
  const enabled = objectBody(ctx).enabled;
  if (typeof enabled !== 'boolean') throw new Failure(422, 'Unprocessable Entity', { enabled: 'mustBeBoolean' });
  changeDevices(tillOf(ctx), { fiscalIgtfEnabled: enabled });
  return ok({ fiscalIgtfEnabled: enabled });
}

function equipo(ctx: RequestContext) {
  const body = objectBody(ctx);
  addRecord(ctx.state, 'equipo', { ...body, terminalId: tillOf(ctx).id, receivedAt: new Date().toISOString() });
  return { status: 204 };
}

/** Binds only while an administrator has binding open; binding closes it again. */
function bindFiscalPrinter(ctx: RequestContext) {
  const serial = textField(objectBody(ctx), 'serial').trim().toUpperCase();
  const armedAt = Date.parse(devicesOf(ctx).fiscalPairingArmedAt ?? '');
  if (!Number.isFinite(armedAt) || Date.now() - armedAt > FISCAL_PAIRING_WINDOW_MS) {
    throw new Failure(409, 'El emparejamiento de la impresora fiscal no está habilitado para esta caja.');
  }
  changeDevices(tillOf(ctx), { fiscalPrinterSerial: serial, fiscalPairingArmedAt: null });
  return ok({ serial });
}

const paymentServices = (ctx: RequestContext) => ok(devicesOf(ctx).paymentServices ?? NO_PAYMENT_SERVICES);

export const terminalDeviceRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/terminals/me/last-provisional', access: 'terminal', handle: lastProvisional },
  { method: 'GET', pattern: '/v1/terminals/me/ultimas-facturas-termicas', access: 'terminal', handle: ultimasFacturasTermicas },
  { method: 'POST', pattern: '/v1/terminals/me/fiscal-igtf', access: 'terminal', handle: fiscalIgtf },
  { method: 'POST', pattern: '/v1/terminals/me/equipo', access: 'terminal', handle: equipo },
  { method: 'POST', pattern: '/v1/terminals/me/fiscal-printer', access: 'terminal', handle: bindFiscalPrinter },
  { method: 'GET', pattern: '/v1/payment-providers/mi-caja', access: 'terminal', handle: paymentServices },
];

const DEVICE_NUMBERS = ['lastProvisional', 'ultimaFactura', 'ultimaNotaDeCredito', 'ultimaNotaDeDebito'] as const;

/**
 * Control: `{devices: {...}}` sets what the server holds for the till (numbers of 0
 * or more, serial and armed time as text or null, IGTF as boolean, payment services
 * as an object). `{armFiscalPairing: true}` opens binding now.
 */
export function patchTerminalDevices(terminal: SimTerminal, body: Record<string, unknown>): void {
  if (body.armFiscalPairing === true) changeDevices(terminal, { fiscalPairingArmedAt: new Date().toISOString() });
  const given = body.devices;
  if (given === undefined) return;
  if (typeof given !== 'object' || given === null || Array.isArray(given)) throw new Failure(400, 'devices must be an object');
  const d = given as Record<string, unknown>;
  const changes: Partial<TerminalDevices> = {};
  for (const key of DEVICE_NUMBERS) {
    if (d[key] === undefined) continue;
    if (!Number.isInteger(d[key]) || (d[key] as number) < 0) throw new Failure(400, `${key} must be an integer of 0 or more`);
    changes[key] = d[key] as number;
  }
  for (const key of ['fiscalPrinterSerial', 'fiscalPairingArmedAt'] as const) {
    if (d[key] === undefined) continue;
    if (d[key] !== null && typeof d[key] !== 'string') throw new Failure(400, `${key} must be text or null`);
    changes[key] = d[key] as string | null;
  }
  if (d.fiscalIgtfEnabled !== undefined) {
    if (typeof d.fiscalIgtfEnabled !== 'boolean') throw new Failure(400, 'fiscalIgtfEnabled must be a boolean');
    changes.fiscalIgtfEnabled = d.fiscalIgtfEnabled;
  }
  if (d.paymentServices !== undefined) {
    const p = d.paymentServices;
    if (typeof p !== 'object' || p === null || Array.isArray(p)) throw new Failure(400, 'paymentServices must be an object');
    changes.paymentServices = structuredClone(p as Record<string, unknown>);
  }
  changeDevices(terminal, changes);
}
