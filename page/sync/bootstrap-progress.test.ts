// The bootstrap dialog's words and figures for each stage of a run.
import { expect, test } from 'vitest';
import { BOOTSTRAP_STAGES } from './bootstrap';
import { formatLastSync, STAGE_TEXTS, stageCaption, stagePercent } from './bootstrap-progress';

test.each([
  { stage: 'org', percent: 0 },
  { stage: 'products', percent: 7 },
  { stage: 'lots', percent: 64 },
  { stage: 'cash_session', percent: 93 },
  { stage: 'done', percent: 95 }, // full only once the run has answered
] as const)('the bar stands at $percent % during «$stage»', ({ stage, percent }) => expect(stagePercent(stage)).toBe(percent));

test.each([
  { stage: 'lots', rows: 1234, caption: 'Descargando inventario · 1.234 registros' },
  { stage: 'products', rows: 65, caption: 'Descargando productos · 65 registros' },
  { stage: 'customers', rows: 0, caption: 'Descargando clientes…' },
  { stage: 'cashiers', rows: undefined, caption: 'Descargando cajeros (para entrar sin conexión)…' },
] as const)('caption of «$stage» with $rows rows', ({ stage, rows, caption }) => expect(stageCaption(stage, rows)).toBe(caption));

test('every stage of the run has its text', () => {
  expect(BOOTSTRAP_STAGES.filter((stage) => !STAGE_TEXTS[stage])).toEqual([]);
});

test.each([
  // 02:30 UTC on the 18th is still the 17th, 22:30, in Caracas.
  { at: '2026-12-18T02:30:00.000Z', shown: '17/12, 22:30' },
  { at: '2026-12-17 14:05:00', shown: '17/12, 10:05' },
  { at: null, shown: '' },
  { at: 'ayer', shown: '' },
])('last sync $at reads as day/month and time', ({ at, shown }) => expect(formatLastSync(at)).toBe(shown));
