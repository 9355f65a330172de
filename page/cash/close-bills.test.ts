// The close's destinations: groups, the buttons that decide the rest, the problems that
// hold the count, the totals, the rows, and the pairing of the outs the system guessed.
import { describe, expect, test } from 'vitest';
import {
  closeBillCandidates,
  closeBillGroups,
  closeBillProblems,
  closeBillRows,
  closeBillTotals,
  distributeCloseBills,
  matchUnclaimedOuts,
  type ShiftBills,
} from './close-bills';

const shift: ShiftBills = {
  entradas: [
    { id: 'a', denomination: 20, serial: 'A' },
    { id: 'b', denomination: 20, serial: 'B' },
    { id: 'c', denomination: 20, serial: null },
    { id: 'e', denomination: 5, serial: 'E' },
  ],
  salidas: [
    { id: 'o1', chosenBy: 'sistema', denomination: 20, fromBillId: 'a' },
    { id: 'o2', chosenBy: 'cajero', denomination: 5, fromBillId: 'e' },
  ],
};
const none = { porBillete: {}, sinRegistro: {} };

describe('candidates and groups', () => {
  test('a bill the cashier handed out is gone; one the system picked is provisional', () => {
    expect(closeBillCandidates('USD', shift)).toEqual([
      { id: 'a', currency: 'USD', denomination: 20, serial: 'A', provisional: true },
      { id: 'b', currency: 'USD', denomination: 20, serial: 'B', provisional: false },
      { id: 'c', currency: 'USD', denomination: 20, serial: null, provisional: false },
    ]);
  });

  test('"Todo va a la caja fuerte" with two $20 counted of three: the sure bills go, the guessed one is absent', () => {
    const candidatos = closeBillCandidates('USD', shift);
    const contados = { USD: { 20: '2', 1: '1' } };
    const decided = distributeCloseBills(candidatos, contados, none, 'caja_fuerte');
    expect(decided.porBillete).toEqual({ a: 'no_esta', b: 'caja_fuerte', c: 'caja_fuerte' });
    const groups = closeBillGroups(candidatos, contados, decided.porBillete);
    expect(groups.map((g) => [g.key, g.contados, g.cajaFuerte, g.noEstan, g.sinRegistro])).toEqual([
      ['USD:20', 2, 2, 1, 0],
      ['USD:1', 1, 0, 0, 1],
    ]);
    expect(closeBillProblems(groups, decided.sinRegistro)).toEqual([]);
    expect(closeBillTotals(groups, decided.sinRegistro)).toEqual({ USD: { fondo: 0, cajaFuerte: 41 }, EUR: { fondo: 0, cajaFuerte: 0 } });
  });

  test('the cashier\'s own decisions stand and are remembered as hers', () => {
    const candidatos = closeBillCandidates('USD', shift);
    const decided = distributeCloseBills(candidatos, { USD: { 20: '2' } }, { porBillete: { a: 'fondo' }, sinRegistro: {} }, 'caja_fuerte');
    expect(decided.porBillete).toEqual({ a: 'fondo', b: 'caja_fuerte', c: 'no_esta' });
    const groups = closeBillGroups(candidatos, { USD: { 20: '2' } }, decided.porBillete);
    expect(closeBillRows(groups, decided, { cashSessionId: 's1', terminalId: 't1' }).map((r) => [r.fromBillId, r.destination, r.chosenBy])).toEqual([
      ['a', 'fondo', 'cajero'],
      ['b', 'caja_fuerte', 'sistema'],
    ]);
  });
});

describe('problems', () => {
  const candidatos = closeBillCandidates('USD', { entradas: shift.entradas.slice(0, 3), salidas: [] });
  test.each([
    { contados: { 20: '3' }, porBillete: {}, sinRegistro: {}, problem: 'Falta decir qué pasa con 3 billetes de $20.' },
    { contados: { 20: '3' }, porBillete: { a: 'fondo', b: 'fondo' }, sinRegistro: {}, problem: 'Falta decir qué pasa con 1 billete de $20.' },
    { contados: { 20: '1' }, porBillete: { a: 'fondo', b: 'fondo', c: 'no_esta' }, sinRegistro: {}, problem: 'De $20 contó 1 y marcó 2 en la gaveta: diga cuál no está.' },
    { contados: { 20: '4' }, porBillete: { a: 'fondo', b: 'fondo', c: 'fondo' }, sinRegistro: {}, problem: 'Diga adónde va el billete de $20 que contó sin registro.' },
    { contados: { 20: '5' }, porBillete: { a: 'fondo', b: 'fondo', c: 'fondo' }, sinRegistro: {}, problem: 'Diga adónde van los 2 billetes de $20 que contó sin registro.' },
    { contados: { 20: '5' }, porBillete: { a: 'fondo', b: 'fondo', c: 'fondo' }, sinRegistro: { 'USD:20': 'fondo' }, problem: undefined },
  ] as const)('$problem', ({ contados, porBillete, sinRegistro, problem }) => {
    const groups = closeBillGroups(candidatos, { USD: contados }, porBillete);
    expect(closeBillProblems(groups, sinRegistro)[0]).toBe(problem);
  });

  test('euro groups name the euro', () => {
    const eur = closeBillCandidates('EUR', { entradas: [{ id: 'x', denomination: 50, serial: null }], salidas: [] });
    expect(closeBillProblems(closeBillGroups(eur, {}, {}), {})).toEqual(['Falta decir qué pasa con 1 billete de €50.']);
  });
});

describe('matchUnclaimedOuts', () => {
  test('outs the system guessed take the absent bills in order; leftovers are warned', () => {
    const rows: ShiftBills = {
      entradas: [...shift.entradas, { id: 'd', denomination: 20, serial: 'D' }],
      salidas: [
        { id: 'o1', chosenBy: 'sistema', denomination: 20, fromBillId: null },
        { id: 'o2', chosenBy: 'sistema', denomination: 20, fromBillId: 'a' },
        { id: 'o3', chosenBy: 'sistema', denomination: 20, fromBillId: null },
        { id: 'o4', chosenBy: 'cajero', denomination: 5, fromBillId: 'e' },
        { id: 'o5', chosenBy: 'sistema', denomination: 10, fromBillId: null },
      ],
    };
    const decided = { a: 'fondo', b: 'caja_fuerte', c: 'no_esta', d: 'no_esta' } as const;
    expect(matchUnclaimedOuts('USD', rows, decided)).toEqual({
      elecciones: [
        { salidaId: 'o1', fromBillId: 'c', serial: null },
        { salidaId: 'o2', fromBillId: 'd', serial: 'D' },
      ],
      avisos: [
        '1 salida(s) de $20 sin billete que las explique: el conteo dice que todos siguen en la gaveta.',
        '1 salida(s) de $10 sin billete que las explique: el conteo dice que todos siguen en la gaveta.',
      ],
    });
    expect(matchUnclaimedOuts('EUR', { entradas: [{ id: 'x', denomination: 50, serial: null }], salidas: [] }, {}).avisos).toEqual([
      '1 billete(s) de €50 no están en la gaveta y ninguna salida los reclama: salieron sin registrarse.',
    ]);
  });
});
