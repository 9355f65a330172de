// The movement slip as it reaches the paper: the dollar bills largest first (a bill
// without serial says so), or, for bolivars, the amount as the highlighted figure.
import { expect, test } from 'vitest';
import { buildReportSlipBytes } from '../receipts/slips';
import { readable } from '../receipts/testing/paper';
import { cashMovementSlip, type MovementSlipInput } from './movement-slip';

const AT = new Date('2026-12-17T14:05:09Z'); // 10:05:09 a. m. in Caracas
const header = { name: 'Farmacia de prueba', rif: 'J-00000000-0', address: '', cityState: '', phone: '', footer: '' };
const lines = (m: MovementSlipInput) => readable(buildReportSlipBytes(cashMovementSlip(m), header)).filter((l) => !l.startsWith('<'));
const row = (label: string, value: string) => `${label}${' '.repeat(44 - label.length - value.length)}${value}`;

test('a dollar deposit: its rows, then each bill by serial, largest first, and the two signatures', () => {
  expect(lines({
    type: 'deposit', currency: 'usd', numero: 'CAR-CAJA-T1-000001', terminal: { code: 'CAJA-T1', name: 'Caja de la entrada' }, at: AT,
    reason: ' Fondo de cambio ', amount: 45,
    bills: [{ denomination: 5, serial: null }, { denomination: 20, serial: 'AB100' }, { denomination: 20, serial: 'AB101' }],
  })).toEqual([
    'J-00000000-0', 'Farmacia de prueba', '', 'CARGA DE EFECTIVO', '--------------------------------------------',
    row('Nro.', 'CAR-CAJA-T1-000001'),
    row('Caja', 'CAJA-T1 · Caja de la entrada'),
    row('Fecha', '17/12/2026 10:05:09 a. m.'),
    row('Forma', 'Efectivo en dolares'),
    row('Motivo', 'Fondo de cambio'),
    '--------------------------------------------', 'BILLETES',
    row('$20  Serial AB100', ''), row('$20  Serial AB101', ''), row('$5  Serial s/serial', ''),
    '--------------------------------------------',
    'Entrega: ______________________', 'Recibe: ______________________',
  ]);
});

test.each([
  { type: 'payout' as const, name: 'CAJA-T1', label: 'Sale de la gaveta', caja: 'CAJA-T1' },
  { type: 'deposit' as const, name: null, label: 'Ingresa a la gaveta', caja: 'CAJA-T1' },
])('bolivars ($type): no bill section, the amount highlighted; the till named once when its name is its code', ({ type, name, label, caja }) => {
  const printed = lines({
    type, currency: 'bs', numero: 'N-1', terminal: { code: 'CAJA-T1', name }, at: AT, reason: 'Pago de flete', amount: 1234.5, bills: [],
  });
  expect(printed).toContain(row('Caja', caja));
  expect(printed).not.toContain('BILLETES');
  expect(printed.slice(printed.indexOf(label), printed.indexOf(label) + 2)).toEqual([label, 'Bs 1.234,50']);
});
