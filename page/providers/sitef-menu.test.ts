// The SiTef administration tree as tables (groups, actions, fields), and its pin-pad
// actions against a provider of the contract's shape: what each sends and answers, and
// the approved void that marks the journal's charge (real schema).
import { describe, expect, test } from 'vitest';
import { beginTerminalCharge, resolveTerminalCharge } from '../local-db/card-journal';
import { select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { ProviderMenuAction } from './menu-types';
import sitef from './sitef.provider';
import { BANK_SERVICES, localToday, sitefMenu, type SitefOperations } from './sitef-menu';
import type { TerminalResult, VoidRequest } from './types';

useLocalDb();

const tree = sitef.menu?.() ?? [];
const actions = tree.flatMap((g) => g.actions);
const action = (key: string): ProviderMenuAction => {
  const found = actions.find((a) => a.key === key);
  if (!found) throw new Error(`no action ${key}`);
  return found;
};

describe('the tree', () => {
  test('groups in order, with where they show and the services that turn them on', () => {
    const bank = [...BANK_SERVICES];
    expect(tree.map((g) => [g.title, g.donde, g.servicios])).toEqual([
      ['Transaccionales', 'mostrador', ['pinpad']],
      ['Pruebas de Conexión', 'ambos', ['pinpad']],
      ['Instalación del equipo', 'instalacion', ['pinpad']],
      ['Consultas y Reportes', 'mostrador', ['pinpad']],
      ['Cierres y Liquidaciones', 'mostrador', ['pinpad']],
      ['Pago Móvil y Transferencias', 'mostrador', bank],
      ['Pruebas de Conexión — Pagos', 'mostrador', bank],
      ['Reportes y Cierres — Pagos', 'mostrador', bank],
    ]);
    expect(bank).toEqual(['validar_pago_movil', 'validar_transferencia', 'vuelto_pago_movil']);
  });

  test('each action: key, label, danger, service, what it runs and its fields', () => {
    const runs = (a: ProviderMenuAction) =>
      a.kind ?? (a.batchOp ? `${a.batchOp.as} ${a.batchOp.acquirer}${a.batchOp.forced ? ' forced' : ''}` : a.run ? 'run' : '—');
    expect(actions.map((a) => [a.key, a.label, a.danger ?? false, a.servicio ?? null, runs(a), (a.fields ?? []).map((f) => f.key).join(',')])).toEqual([
      ['venta', 'Venta Transacción PinPad', true, null, 'sale', 'monto,cedula,tarjeta,cuenta'],
      ['anulacion', 'Anulación', true, null, 'run', 'doc,monto,tarjeta'],
      ['reimpresion', 'Reimpresión de Factura / Voucher', false, null, 'run', ''],
      ['comunicacion', 'Pruebas de comunicación', false, null, 'run', ''],
      ['detectar-puerto', 'Detectar el puerto del pinpad', false, null, 'run', ''],
      ['corregir-puerto', 'Corregir el puerto del pinpad', true, null, 'run', ''],
      ['ultimas3', 'Consulta de las últimas 3 transacciones', false, null, 'lastTx', ''],
      ['consulta-lote', 'Consulta de Lote', false, null, 'report platco', ''],
      ['total-platco', 'Reporte Total — Platco', false, null, 'report platco', ''],
      ['total-consorcio', 'Reporte Total — Consorcio', false, null, 'report consorcio', ''],
      ['detalle-platco', 'Reporte Detallado — Platco', false, null, 'report platco', ''],
      ['detalle-consorcio', 'Reporte Detallado — Consorcio', false, null, 'report consorcio', ''],
      ['cierre-platco', 'Cierre de Lote — Platco', true, null, 'close platco', ''],
      ['cierre-consorcio', 'Cierre de Lote — Consorcio', true, null, 'close consorcio', ''],
      ['forzado-platco', 'Cierre Forzado — Platco', true, null, 'close platco forced', ''],
      ['forzado-consorcio', 'Cierre Forzado — Consorcio', true, null, 'close consorcio forced', ''],
      ['validar-pago-movil', 'Validar Pago Móvil', false, 'validar_pago_movil', 'run', 'monto,telefono,origen,receptor,referencia,fecha,factura'],
      ['validar-transferencia', 'Validar Transferencia', false, 'validar_transferencia', 'run', 'monto,documento,origen,receptor,referencia,fecha'],
      ['vuelto', 'Vuelto por Pago Móvil', true, 'vuelto_pago_movil', 'run', 'monto,telefono,documento,banco,emisor,factura'],
      ['sin-usar', 'Pagos validados sin usar', false, null, 'run', ''],
      ['revisar-vueltos', 'Revisar vueltos sin confirmar', false, 'vuelto_pago_movil', 'run', ''],
      ['comunicacion-pagos', 'Prueba de comunicación', false, null, 'run', ''],
      ['reporte-totales', 'Reporte Total', false, null, 'run', 'desde,hasta'],
      ['reporte-detallado', 'Reporte Detallado', false, null, 'run', 'desde,hasta'],
      ['cierre-banco', 'Cierre por Banco', true, null, 'run', 'banco'],
    ]);
    expect(new Set(actions.map((a) => a.key)).size).toBe(actions.length);
    expect(actions.filter((a) => !a.hint).map((a) => a.key)).toEqual(['total-platco', 'total-consorcio', 'cierre-consorcio']);
    expect(action('forzado-consorcio').hint).toBe(action('forzado-platco').hint);
    expect(action('vuelto').autoriza?.permiso).toBe('pos.vuelto');
  });

  test.each([
    { key: 'venta', field: 'monto', kind: 'amount', formato: 'monto', label: 'Monto en Bs', extra: { montoMinimo: 10 } },
    { key: 'venta', field: 'cedula', kind: 'text', formato: 'digitos', label: 'Cédula del titular', extra: { largo: { min: 5, max: 10 } } },
    { key: 'venta', field: 'tarjeta', kind: 'select', label: 'Tarjeta', initial: '1', options: ['1', '2'] },
    { key: 'venta', field: 'cuenta', kind: 'select', label: 'Cuenta', initial: '1', options: ['1', '2', '3'] },
    { key: 'anulacion', field: 'doc', kind: 'text', formato: 'digitos', label: 'Nº de operación', extra: { largo: { min: 1, max: 12 } } },
    { key: 'anulacion', field: 'monto', kind: 'amount', formato: 'monto', label: 'Monto en Bs' },
    { key: 'validar-pago-movil', field: 'telefono', kind: 'text', formato: 'telefono', label: 'Teléfono de quien pagó' },
    { key: 'validar-pago-movil', field: 'origen', kind: 'select', label: 'Banco de quien pagó', initial: '0102' },
    { key: 'validar-pago-movil', field: 'receptor', kind: 'select', label: 'Banco que recibe', initial: '0102' },
    { key: 'validar-pago-movil', field: 'referencia', kind: 'text', formato: 'digitos', label: 'Referencia', extra: { largo: { min: 8, max: 12 } } },
    { key: 'validar-pago-movil', field: 'fecha', kind: 'date', label: 'Fecha del pago', initial: localToday(), extra: { noFutura: true } },
    { key: 'validar-pago-movil', field: 'factura', kind: 'text', formato: 'factura', label: 'Número de factura', extra: { optional: true } },
    { key: 'validar-transferencia', field: 'documento', kind: 'text', formato: 'documento', label: 'Cédula o RIF de quien pagó' },
    { key: 'vuelto', field: 'telefono', kind: 'text', formato: 'telefono', label: 'Teléfono del cliente' },
    { key: 'vuelto', field: 'documento', kind: 'text', formato: 'documento', label: 'Cédula del cliente' },
    { key: 'vuelto', field: 'banco', kind: 'select', label: 'Banco del cliente' },
    { key: 'vuelto', field: 'emisor', kind: 'select', label: 'Banco de donde sale' },
    { key: 'reporte-totales', field: 'desde', kind: 'date', label: 'Desde', initial: localToday(), extra: { noFutura: true } },
    { key: 'reporte-detallado', field: 'hasta', kind: 'date', label: 'Hasta', initial: localToday(), extra: { noFutura: true, optional: true, despuesDe: 'desde' } },
    { key: 'cierre-banco', field: 'banco', kind: 'select', label: 'Banco a cerrar', extra: { hint: 'acquirer' } },
  ] as { key: string; field: string; kind: string; formato?: string; label: string; initial?: string; options?: string[]; extra?: object }[])(
    '$key · $field: $label',
    ({ key, field, kind, formato, label, initial, options, extra }) => {
      const f = action(key).fields?.find((x) => x.key === field);
      expect(f).toMatchObject({ kind, label, ...(formato ? { formato } : {}), ...extra });
      if (initial !== undefined) expect(f?.initial?.()).toBe(initial);
      if (options) expect(f?.options?.map((o) => o.value)).toEqual(options);
      if (kind === 'select' && !options) expect(f?.options?.map((o) => o.value).slice(0, 3)).toEqual(['0102', '0104', '0105']);
    },
  );

  test('the same hint goes with both validations; the transfer reference asks for the whole one', () => {
    expect(action('validar-transferencia').hint).toBe(action('validar-pago-movil').hint);
    expect(action('validar-transferencia').fields?.find((f) => f.key === 'referencia')?.hint).toBe(
      'La referencia completa del comprobante: con una parte, SiTef no la valida (paymentreference).',
    );
  });
});

describe('the pin-pad actions call the provider', () => {
  function pinPad(answer: TerminalResult) {
    const voids: VoidRequest[] = [];
    const ops: SitefOperations = {
      checkTerminal: async () => ({ connected: false, message: 'Pinpad no detectado.', raw: { descripcion: 'x' } }),
      voidSale: async (r) => (voids.push(r), answer),
      reprint: async () => answer,
    };
    const menu = sitefMenu(ops).flatMap((g) => g.actions);
    const run = (key: string, values: Record<string, string> = {}) =>
      menu.find((a) => a.key === key)?.run?.(values, { cajeroId: null }) ?? Promise.resolve(null);
    return { voids, run };
  }

  const approved: TerminalResult = { approved: true, outcome: 'approved', message: 'Anulación aprobada.', voucher: 'ANULADA', raw: { codigo: 0 } };

  test('the communication test maps connected to approved, else terminal_error', async () => {
    expect(await pinPad(approved).run('comunicacion')).toEqual({
      approved: false, outcome: 'terminal_error', message: 'Pinpad no detectado.', raw: { descripcion: 'x' }, voucher: null,
    });
  });

  test('the void sends the operation number, the exact amount and the card type typed', async () => {
    const pad = pinPad(approved);
    expect(await pad.run('anulacion', { doc: '000123', monto: '10,5', tarjeta: '2' })).toMatchObject({ approved: true, voucher: 'ANULADA' });
    expect(pad.voids).toEqual([{ reference: '000123', amountBs: 10.5, cardType: 'credito' }]);
  });

  async function journalCharge(id: string, reference: string, provider = 'sitef') {
    await beginTerminalCharge({ id, clientUuid: null, provisionalNumber: '5', provider, methodCode: 'MENU_PUNTO_VENTA', cardType: 'debito', amountBs: 10 });
    await resolveTerminalCharge({ id, status: 'approved', outcome: 'approved', reference, message: 'Cobro aprobado.' });
  }
  const statuses = async () => Object.fromEntries((await select<{ id: string; status: string }>('SELECT id, status FROM terminal_charges')).map((r) => [r.id, r.status]));

  test.each([
    { name: 'an approved void marks that provider\'s charge of that reference', answer: approved, typed: '123', voided: ['de-sitef'] },
    { name: 'leading zeros aside', answer: approved, typed: '00000123', voided: ['de-sitef'] },
    { name: 'a refused void leaves the journal alone', answer: { ...approved, approved: false, outcome: 'rejected' as const }, typed: '123', voided: [] },
    { name: 'another reference leaves the journal alone', answer: approved, typed: '124', voided: [] },
  ])('$name', async ({ answer, typed, voided }) => {
    await journalCharge('de-sitef', '000123');
    await journalCharge('de-otro', '000123', 'otro');
    await pinPad(answer).run('anulacion', { doc: typed, monto: '10', tarjeta: '1' });
    const after = await statuses();
    expect(Object.keys(after).filter((id) => after[id] === 'voided')).toEqual(voided);
    expect(after['de-otro']).toBe('approved');
  });
});
