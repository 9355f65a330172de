// The chips' texts and colours, from the state the top bar reads.
import { describe, expect, test } from 'vitest';
import {
  formatRateAmount,
  initialsOf,
  pendingChip,
  rateChip,
  rateDay,
  rateTooltip,
  syncChip,
  terminalText,
  type GoverningRate,
} from './top-bar-texts';

const NOW = Date.parse('2026-12-17T15:00:00Z');
const hoursAgo = (h: number) => new Date(NOW - h * 3_600_000).toISOString();
const usd = (over: Partial<GoverningRate> = {}): GoverningRate => ({
  rate: 500, effectiveDate: '2026-12-17', fechaRequerida: '2026-12-17', diaHabil: true, provisional: false, ...over,
});

describe('sync chip', () => {
  test.each([
    { name: 'never pulled', lastSyncAt: null, online: true, slow: false, label: 'Sin datos', color: 'error' },
    { name: 'offline', lastSyncAt: hoursAgo(0.5), online: false, slow: false, label: 'Sin conexión', color: 'error' },
    { name: 'slow server', lastSyncAt: hoursAgo(0.5), online: true, slow: true, label: 'Servidor lento', color: 'warning' },
    { name: 'fresh', lastSyncAt: hoursAgo(1.9), online: true, slow: false, label: 'Actualizado', color: 'success' },
    { name: '3.4 h old', lastSyncAt: hoursAgo(3.4), online: true, slow: false, label: 'Hace 3h', color: 'warning' },
    { name: '23.6 h old', lastSyncAt: hoursAgo(23.6), online: true, slow: false, label: 'Hace 24h', color: 'warning' },
    { name: 'a day old', lastSyncAt: hoursAgo(24), online: true, slow: false, label: 'Datos viejos', color: 'error' },
    { name: 'stored as SQLite UTC text', lastSyncAt: '2026-12-17 14:00:00', online: true, slow: false, label: 'Actualizado', color: 'success' },
  ])('$name: $label', ({ lastSyncAt, online, slow, label, color }) => {
    expect(syncChip({ lastSyncAt, online, servidorLento: slow, now: NOW })).toMatchObject({ label, color });
  });

  test('the tooltips name the last pull in Caracas time', () => {
    expect(syncChip({ lastSyncAt: hoursAgo(3.4), online: true, servidorLento: false, now: NOW }).tooltip).toBe(
      'Hay internet, pero los precios y el stock son de hace 3 hora(s). Haga clic para actualizarlos.',
    );
    expect(syncChip({ lastSyncAt: '2026-12-17 14:00:00', online: false, servidorLento: false, now: NOW }).tooltip).toBe(
      'No hay internet. Puede seguir vendiendo con normalidad: todo se guarda en este equipo y se envía solo cuando vuelva. ' +
        'Últimos datos recibidos: 17/12, 10:00.',
    );
  });
});

describe('rate chip', () => {
  test.each([
    { name: 'dollar only, wide', usd: usd(), eur: null, large: true, label: 'Tasa USD 500,00 · EUR — Bs', color: 'warning' },
    { name: 'both, narrow', usd: usd({ rate: 118.9213 }), eur: usd({ rate: 128.9 }), large: false, label: '$118,92 · €128,90', color: 'warning' },
    { name: 'provisional', usd: usd({ provisional: true }), eur: null, large: true, label: 'Tasa provisional USD 500,00 · EUR — Bs', color: 'error' },
    { name: 'none', usd: null, eur: null, large: true, label: 'Tasa USD — · EUR — Bs', color: 'warning' },
  ])('$name: $label', ({ usd: dollar, eur, large, label, color }) => {
    expect(rateChip(dollar, eur, large)).toMatchObject({ label, color });
  });

  test.each([
    {
      name: 'provisional',
      usd: usd({ provisional: true, effectiveDate: '2026-12-16', fechaRequerida: '2026-12-17' }),
      text:
        'TASA PROVISIONAL: la de fecha valor jue 17/12 todavía no está en la caja. Se cobra con la del mié 16/12 y cada venta ' +
        'queda marcada para el contador. Sincronice para traerla. (USD 500,00 Bs · EUR — Bs)',
    },
    {
      name: 'weekend',
      usd: usd({ diaHabil: false, effectiveDate: '2026-12-21', fechaRequerida: '2026-12-21', rate: 36.125 }),
      text:
        'Hoy no es día hábil bancario: se cobra con la tasa de fecha valor lun 21/12, el próximo día hábil (Ley del IVA, art. 25). ' +
        'USD 36,125 Bs · EUR — Bs',
    },
    { name: 'business day', usd: usd({ rate: 118.9213 }), text: 'Tasa de fecha valor jue 17/12. USD 118,9213 Bs · EUR — Bs' },
    { name: 'no rate', usd: null, text: 'Tasa USD — Bs · EUR — Bs' },
  ])('tooltip, $name', ({ usd: dollar, text }) => {
    expect(rateTooltip(dollar, null)).toBe(text);
  });

  test.each([
    [500, '500,00'], [118.9213, '118,9213'], [36.125, '36,125'], [1234.5, '1.234,50'], [36.12345678, '36,1235'],
  ])('%s reads %s', (value, text) => expect(formatRateAmount(value)).toBe(text));

  test.each([['2026-12-13', 'dom 13/12'], ['2026-12-16', 'mié 16/12'], ['2026-12-19', 'sáb 19/12']])('%s is %s', (date, text) =>
    expect(rateDay(date)).toBe(text));
});

describe('till, queue and cashier', () => {
  test.each([
    { terminal: { code: 'CAJA-01', name: 'Mostrador 1' }, text: 'CAJA-01 · Mostrador 1' },
    { terminal: { code: 'CAJA-01', name: null }, text: 'CAJA-01' },
    { terminal: null, text: 'Sin terminal' },
  ])('till $text', ({ terminal, text }) => expect(terminalText(terminal)).toBe(text));

  test.each([
    { count: 0, label: null },
    { count: 1, label: '1 pendiente' },
    { count: 3, label: '3 pendientes' },
  ])('$count queued: $label', ({ count, label }) => expect(pendingChip(count)?.label ?? null).toBe(label));

  test('the pending tooltip', () => {
    expect(pendingChip(2)?.tooltip).toBe('2 operación(es) en cola: ventas, caja, cierres Z o notas fiscales. Click para ver el detalle.');
  });

  test.each([
    ['Ana Lucía Perdomo', 'AL'], ['rosa', 'R'], ['  ', '··'], [null, '··'],
  ])('initials of %j: %s', (name, initials) => expect(initialsOf(name)).toBe(initials));
});
