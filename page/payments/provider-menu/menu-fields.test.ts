// The menu's pure rules as tables: what each format keeps of the typed text, each field's
// problem, the groups a till sees by place and services, and a menu charge's invoice number.
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { MenuField, ProviderMenuGroup } from '../../providers/menu-types';
import { sitefMenu } from '../../providers/sitef-menu';
import { filterMenuFieldInput, filterMenuTree, firstMenuProblem, invoiceNumberFromClock, validateMenuField } from './menu-fields';

const amount: MenuField = { key: 'monto', label: 'Monto en Bs', kind: 'amount', formato: 'monto', montoMinimo: 10 };
const operation: MenuField = { key: 'doc', label: 'Nº de operación', kind: 'text', formato: 'digitos', largo: { min: 1, max: 12 } };
const cedula: MenuField = { key: 'cedula', label: 'Cédula del titular', kind: 'text', formato: 'digitos', largo: { min: 5, max: 10 } };
const exact: MenuField = { key: 'pin', label: 'Código', kind: 'text', formato: 'digitos', largo: { min: 4, max: 4 } };
const phone: MenuField = { key: 'telefono', label: 'Teléfono del cliente', kind: 'text', formato: 'telefono' };
const document: MenuField = { key: 'documento', label: 'Cédula del cliente', kind: 'text', formato: 'documento' };
const invoice: MenuField = { key: 'factura', label: 'Número de factura', kind: 'text', formato: 'factura', optional: true };
const from: MenuField = { key: 'desde', label: 'Desde', kind: 'date', noFutura: true };
const until: MenuField = { key: 'hasta', label: 'Hasta', kind: 'date', noFutura: true, optional: true, despuesDe: 'desde' };

describe('filterMenuFieldInput', () => {
  test.each([
    { field: amount, typed: '12.3456', kept: '12.34' },
    { field: amount, typed: '1234567890123', kept: '123456789012' },
    { field: amount, typed: '1.234,5', kept: '1.23' },
    { field: amount, typed: 'Bs 9,999', kept: '9,99' },
    { field: amount, typed: '1234567890123,45', kept: '123456789012,45' },
    { field: operation, typed: 'N° 0001-23', kept: '000123' },
    { field: operation, typed: '12345678901234', kept: '123456789012' },
    { field: { key: 'x', label: 'X', kind: 'text', formato: 'digitos' }, typed: '1'.repeat(25), kept: '1'.repeat(20) },
    { field: phone, typed: '0414-123.45.678', kept: '04141234567' },
    { field: document, typed: 'v-12.345.678', kept: 'V12345678' },
    { field: document, typed: '12v345678', kept: '12345678' },
    { field: document, typed: 'J1234567890123', kept: 'J1234567890' },
    { field: document, typed: '123456789012', kept: '1234567890' },
    { field: invoice, typed: 'fac-01/ñ 2', kept: 'FAC-012' },
    { field: invoice, typed: 'a'.repeat(25), kept: 'A'.repeat(20) },
    { field: { key: 'libre', label: 'Libre', kind: 'text' }, typed: 'como sea, 1.2', kept: 'como sea, 1.2' },
  ] as { field: MenuField; typed: string; kept: string }[])('$field.formato: "$typed" keeps "$kept"', ({ field, typed, kept }) => {
    expect(filterMenuFieldInput(field, typed)).toBe(kept);
  });
});

describe('validateMenuField', () => {
  const today = '2026-12-17';
  test.each([
    { field: amount, value: '9,99', problem: '«Monto en Bs» no puede ser menos de Bs 10.' },
    { field: amount, value: '10', problem: null },
    { field: amount, value: '10,5', problem: null },
    { field: amount, value: '0,00', problem: '«Monto en Bs» tiene que ser mayor que cero.' },
    { field: amount, value: ',', problem: '«Monto en Bs» tiene que ser mayor que cero.' },
    { field: amount, value: '   ', problem: 'Falta «Monto en Bs».' },
    { field: invoice, value: '', problem: null },
    { field: cedula, value: '1234', problem: '«Cédula del titular» son entre 5 y 10 dígitos.' },
    { field: cedula, value: '12345678', problem: null },
    { field: exact, value: '123', problem: '«Código» son 4 dígitos.' },
    { field: operation, value: '1234567890123', problem: '«Nº de operación» son entre 1 y 12 dígitos.' },
    { field: phone, value: '02121234567', problem: '«Teléfono del cliente» son 11 dígitos y empieza por 04 (ej. 04141234567).' },
    { field: phone, value: '04141234567', problem: null },
    { field: document, value: 'V1234', problem: '«Cédula del cliente» es una letra (V, E, J, G o P) y de 5 a 10 dígitos, sin puntos ni guiones.' },
    { field: document, value: 'E12345', problem: null },
    { field: from, value: '17/12/2026', problem: '«Desde» no es una fecha.' },
    { field: from, value: '2026-12-18', problem: '«Desde» no puede ser del futuro.' },
    { field: from, value: '2026-12-17', problem: null },
    { field: until, value: '2026-12-15', problem: '«Hasta» no puede ser antes de la fecha de inicio.', values: { desde: '2026-12-16' } },
    { field: until, value: '2026-12-16', problem: null, values: { desde: '2026-12-16' } },
  ] as { field: MenuField; value: string; problem: string | null; values?: Record<string, string> }[])(
    '$field.label "$value" → $problem',
    ({ field, value, problem, values }) => {
      expect(validateMenuField(field, value, { [field.key]: value, ...values }, today)).toBe(problem);
    },
  );

  test('the first problem follows the order of the fields', () => {
    expect(firstMenuProblem([amount, cedula], { monto: '9,99', cedula: '' }, '2026-12-17')).toBe('«Monto en Bs» no puede ser menos de Bs 10.');
    expect(firstMenuProblem([amount, cedula], { monto: '10', cedula: '' }, '2026-12-17')).toBe('Falta «Cédula del titular».');
    expect(firstMenuProblem([amount, cedula], { monto: '10', cedula: '12345' }, '2026-12-17')).toBeNull();
  });
});

describe('invoiceNumberFromClock', () => {
  afterEach(() => vi.useRealTimers());

  test.each([
    { clock: [0, 0, 5], number: '5' },
    { clock: [0, 0, 0], number: '0' },
    { clock: [1, 2, 3], number: '3723' },
    { clock: [23, 59, 59], number: '86399' },
  ])('at $clock the invoice number is $number', ({ clock, number }) => {
    const [h, m, s] = clock as [number, number, number];
    vi.useFakeTimers({ now: new Date(2026, 11, 17, h, m, s) });
    expect(invoiceNumberFromClock()).toBe(number);
  });
});

describe('filterMenuTree', () => {
  const tree = sitefMenu({ checkTerminal: async () => ({ connected: true, message: '', raw: null }) });
  const shown = (groups: ProviderMenuGroup[]) => groups.map((g) => [g.title, g.actions.map((a) => a.label)]);

  test('installation mode with the pin pad shows only the connection test and the installation', () => {
    expect(shown(filterMenuTree(tree, ['pinpad'], true))).toEqual([
      ['Pruebas de Conexión', ['Pruebas de comunicación']],
      ['Instalación del equipo', ['Detectar el puerto del pinpad', 'Corregir el puerto del pinpad']],
    ]);
  });

  test('the counter never shows the installation group', () => {
    const all = ['pinpad', 'validar_pago_movil', 'validar_transferencia', 'vuelto_pago_movil'];
    const titles = filterMenuTree(tree, all, false).map((g) => g.title);
    expect(titles).toEqual([
      'Transaccionales', 'Pruebas de Conexión', 'Consultas y Reportes', 'Cierres y Liquidaciones',
      'Pago Móvil y Transferencias', 'Pruebas de Conexión — Pagos', 'Reportes y Cierres — Pagos',
    ]);
  });

  test('a till with only the mobile-payment validation sees its actions and the shared bank ones', () => {
    expect(filterMenuTree(tree, ['validar_pago_movil'], false).flatMap((g) => g.actions.map((a) => a.label))).toEqual([
      'Validar Pago Móvil', 'Pagos validados sin usar', 'Prueba de comunicación', 'Reporte Total', 'Reporte Detallado', 'Cierre por Banco',
    ]);
  });

  test.each([
    { servicios: [], instalacion: false },
    { servicios: [], instalacion: true },
    { servicios: ['validar_pago_movil'], instalacion: true },
  ])('nothing left for $servicios (installation: $instalacion)', ({ servicios, instalacion }) => {
    expect(filterMenuTree(tree, servicios, instalacion)).toEqual([]);
  });

  test('a group without `donde` is a counter group; "ambos" shows in both places', () => {
    const groups: ProviderMenuGroup[] = [
      { title: 'Sin lugar', actions: [{ key: 'a', label: 'A' }] },
      { title: 'Ambos', donde: 'ambos', actions: [{ key: 'b', label: 'B' }] },
    ];
    expect(filterMenuTree(groups, [], false).map((g) => g.title)).toEqual(['Sin lugar', 'Ambos']);
    expect(filterMenuTree(groups, [], true).map((g) => g.title)).toEqual(['Ambos']);
  });
});
