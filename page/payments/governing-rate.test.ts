import { describe, expect, test } from 'vitest';
import { todayInCaracas } from '../model/caracas-date';
import { fechaRequeridaPara, pickOperationalRate, rateForDay, soloTasasDeCobro, type ExchangeRate } from './governing-rate';

// 2025-03-07 is a Friday; 03-08 Saturday, 03-10 Monday, 03-11 Tuesday.
const FRI = '2025-03-07';
const SAT = '2025-03-08';
const MON = '2025-03-10';
const TUE = '2025-03-11';

let nextId = 0;
const row = (source: string, effective_date: string, rate = 36.5): ExchangeRate => ({
  id: `r${++nextId}`,
  currency_from: 'USD',
  currency_to: 'VES',
  source,
  rate,
  effective_date,
  is_overridden: 0,
  created_at: '2025-03-01 12:00:00',
});

describe('todayInCaracas', () => {
  test.each([
    { at: '2025-03-11T03:30:00Z', want: '2025-03-10' }, // 23:30 of the 10th in Caracas
    { at: '2025-03-11T04:00:00Z', want: '2025-03-11' },
    { at: '2024-12-31T15:00:00Z', want: '2024-12-31' }, // already 1 January in Tokyo
  ])('$at is $want', ({ at, want }) => expect(todayInCaracas(new Date(at))).toBe(want));
});

describe('business days', () => {
  test('a weekend asks for Monday, or Tuesday when Monday is a holiday', () => {
    const weekend = rateForDay([], SAT);
    expect(weekend).toMatchObject({ dia: SAT, diaHabil: false, fechaRequerida: MON });
    expect(fechaRequeridaPara('2025-03-09', new Set([MON]))).toBe(TUE);
    expect(rateForDay([], MON, new Set([MON]))).toMatchObject({ diaHabil: false, fechaRequerida: TUE });
    expect(rateForDay([], TUE)).toMatchObject({ diaHabil: true, fechaRequerida: TUE });
  });

  test('40 holidays in a row stop the search 31 days ahead', () => {
    const holidays = new Set(Array.from({ length: 40 }, (_, i) => new Date(Date.UTC(2025, 2, 10 + i)).toISOString().slice(0, 10)));
    expect(fechaRequeridaPara(MON, holidays)).toBe('2025-04-10');
  });

  test('a day that is not a YYYY-MM-DD date is refused', () => {
    expect(() => rateForDay([], '10/03/2025')).toThrow(/Fecha inválida/);
  });
});

describe('the governing rate', () => {
  test("Friday's rate asked on Saturday governs provisionally", () => {
    const friday = row('BCV', FRI);
    expect(rateForDay([friday], SAT)).toEqual({
      dia: SAT, diaHabil: false, fechaRequerida: MON, tasa: friday, fechaAplicada: FRI, provisional: true,
    });
  });

  test("Monday's rate, once known, governs the weekend for good", () => {
    const monday = row('BCV', `${MON}T00:00:00Z`);
    expect(rateForDay([row('BCV', FRI), monday], SAT)).toMatchObject({ tasa: monday, fechaAplicada: MON, provisional: false });
  });

  test.each([
    { name: 'BCV beats manual on the same date', rows: () => [row('manual', MON), row('BCV', MON)], want: 1 },
    { name: 'a later manual beats an earlier BCV', rows: () => [row('BCV', FRI), row('manual', MON)], want: 1 },
    { name: 'the first of two same-date manual rows keeps its place', rows: () => [row('manual', FRI), row('manual', FRI)], want: 0 },
    { name: 'other sources never govern', rows: () => [row('REPOSICION', MON), row('BCV', FRI)], want: 1 },
    { name: 'a malformed date is ignored', rows: () => [row('BCV', 'lunes 10'), row('manual', FRI)], want: 1 },
    { name: 'a later rate never governs', rows: () => [row('BCV', '2025-03-12'), row('BCV', FRI)], want: 1 },
  ])('$name', ({ rows, want }) => {
    const given = rows();
    expect(pickOperationalRate(given, MON)).toBe(given[want]);
  });

  test('only later rates, or none, give no rate', () => {
    expect(rateForDay([row('BCV', '2025-03-12')], MON)).toMatchObject({ tasa: null, fechaAplicada: null, provisional: false });
    expect(pickOperationalRate([row('REPOSICION', MON)], MON)).toBeNull();
  });

  test('soloTasasDeCobro keeps BCV and manual rows in order', () => {
    const rows = [row('manual', FRI), row('REPOSICION', FRI), row('BCV', FRI), row('bcv', FRI)];
    expect(soloTasasDeCobro(rows)).toEqual([rows[0], rows[2]]);
  });
});
