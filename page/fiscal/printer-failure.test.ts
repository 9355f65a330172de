// The printer's failure mark against the back-end simulator on loopback: set and sent once by
// a contingency invoice, kept while the back end cannot be told, removed once the repair is
// accepted.
import { expect, test } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import {
  MARKED_AT_CLOSING, PRINTER_FAILURE_KEY, markPrinterFailedAtClosing, readPrinterFailureMark, reportPrinterFailure, reportPrinterRepaired,
} from './printer-failure';

const fx = useClientFixture();
const events = async () =>
  (((await fx.sim.control('GET', '/records')) as Record<string, { kind: string; fecha: string; detalle?: string }[]>).printerEvents ?? [])
    .map((e) => ({ kind: e.kind, fecha: e.fecha, detalle: e.detalle }));
const AT = '2026-12-17T15:00:00.000Z';

test('a contingency invoice marks the printer broken once; the next fiscal invoice reports it repaired and clears the mark', async () => {
  await reportPrinterFailure(AT);
  await reportPrinterFailure('2026-12-17T16:00:00.000Z');
  expect(readPrinterFailureMark()).toMatchObject({ fecha: AT, enviada: true });
  await reportPrinterRepaired();
  expect(readPrinterFailureMark()).toBeNull();
  expect(await events()).toEqual([
    { kind: 'falla', fecha: AT, detalle: 'Reportada por la caja al cobrar.' },
    { kind: 'reparada', fecha: expect.any(String), detalle: 'La impresora volvió a emitir en la caja.' },
  ]);
});

test('a failure the back end did not hear is kept, and sent before the repair', async () => {
  await fx.sim.arm({ route: 'POST /v1/caja/maquina-fiscal/falla', drop: true, times: 1 });
  await reportPrinterFailure(AT);
  expect(readPrinterFailureMark()).toMatchObject({ fecha: AT, enviada: false });
  await reportPrinterRepaired();
  expect(readPrinterFailureMark()).toBeNull();
  expect((await events()).map((e) => e.kind)).toEqual(['falla', 'reparada']);
});

test('a repair the back end does not accept keeps the mark; the next fiscal invoice reports it again', async () => {
  await reportPrinterFailure(AT);
  await fx.sim.arm({ route: 'POST /v1/caja/maquina-fiscal/reparada', status: 500, times: 1 });
  await reportPrinterRepaired();
  expect(localStorage.getItem(PRINTER_FAILURE_KEY)).not.toBeNull();
  expect(readPrinterFailureMark()).toMatchObject({ fecha: AT, enviada: true });
  await reportPrinterRepaired();
  expect(readPrinterFailureMark()).toBeNull();
  expect((await events()).map((e) => e.kind)).toEqual(['falla', 'reparada']);
});

test.each([
  { name: 'no mark', before: null, offline: false, answer: { enviada: true }, fecha: 'now', sent: 1 },
  { name: 'no mark, back end unreachable', before: null, offline: true, answer: { enviada: false }, fecha: 'now', sent: 0 },
  { name: 'an unsent mark from checkout', before: { fecha: AT, enviada: false }, offline: false, answer: { enviada: true, fecha: AT }, fecha: AT, sent: 1 },
  { name: 'a mark already sent', before: { fecha: AT, enviada: true, detalle: 'otra' }, offline: false, answer: { enviada: true, fecha: AT }, fecha: AT, sent: 0 },
])('markPrinterFailedAtClosing with $name', async ({ before, offline, answer, fecha, sent }) => {
  if (before) localStorage.setItem(PRINTER_FAILURE_KEY, JSON.stringify(before));
  if (offline) await fx.sim.arm({ route: 'POST /v1/caja/maquina-fiscal/falla', drop: true });
  const started = Date.now();
  const result = await markPrinterFailedAtClosing('s-1');
  expect(result).toMatchObject(answer);
  if (fecha === 'now') expect(Date.parse(result.fecha)).toBeGreaterThanOrEqual(started - 1000);
  const mark = readPrinterFailureMark();
  expect(mark).toMatchObject({ fecha: result.fecha, enviada: result.enviada });
  if (!before?.enviada) expect(mark).toMatchObject({ detalle: MARKED_AT_CLOSING, autorizadoPor: 's-1' });
  const posted = await events();
  expect(posted).toHaveLength(sent);
  if (sent) expect(posted[0]).toEqual({ kind: 'falla', fecha: result.fecha, detalle: MARKED_AT_CLOSING });
});
