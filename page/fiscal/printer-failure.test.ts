// The printer's failure mark against the back-end simulator on loopback: set and sent once by
// a contingency invoice, kept while the back end cannot be told, removed once the repair is
// accepted.
import { expect, test } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { readPrinterFailureMark, reportPrinterFailure, reportPrinterRepaired } from './printer-failure';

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
