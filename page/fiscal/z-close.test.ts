// The Z's record and its marker over a real pos.db and the back-end simulator on
// loopback; the printer's Z report comes through a bridge stand-in.
import { describe, expect, test } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { findLastLocalFiscalZ, listPendingFiscalZ, recordarUltimoZDelServidor } from '../local-db/fiscal-journal';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { toFiscalReport } from './reports';
import { useFiscalBench } from './testing/fiscal-bench';
import { markZInProgress, readZInProgress, reconcileZClose, recordFiscalZ, toFiscalZRecord, Z_EN_CURSO } from './z-close';

const printer = useFiscalBench();
const fx = useClientFixture();
useLocalDb();

const SERIAL = 'Z1A0000001';
const CONTEXT = { terminalId: 't-1', branchId: 'b-1' };

const zAnswer = (lastZ: unknown, over: Record<string, unknown> = {}) => ({
  ok: true, report: 'Z', machine_serial: SERIAL, last_z_number: lastZ, last_invoice_number: '00000120', printer_datetime: '17/12/2026 22:00',
  free_sales: 10, general_rate1_sale: 100, general_rate1_tax: 16, igtf_base: 50, igtf_value: 1.5, free_devolution: 2, ...over,
});

const printerAnswers = (answer: unknown) => printer.bridge.answer(() => JSON.stringify(answer));
const records = async () => ((await fx.sim.control('GET', '/records')) as { zReports?: Record<string, unknown>[] }).zReports ?? [];

describe('reconcileZClose', () => {
  test('marker of Z 41, printer at 42, local 41: Z 42 is recorded with the attempt\'s time and the marker cleared', async () => {
    await recordarUltimoZDelServidor(SERIAL, { zNumber: 41, closedAt: '2026-12-16T23:00:00Z' });
    await markZInProgress(SERIAL, 41);
    const marker = await readZInProgress();
    printerAnswers(zAnswer('0042'));
    expect(await reconcileZClose('COM3', CONTEXT)).toMatchObject({ estado: 'recuperado', synced: true, report: { lastZNumber: '0042' } });
    expect(await findLastLocalFiscalZ(SERIAL)).toMatchObject({ zNumber: 42, closedAt: marker?.at, terminalId: 't-1', branchId: 'b-1' });
    expect((await listPendingFiscalZ()).map((r) => r.id)).toEqual([]);
    expect(await records()).toEqual([expect.objectContaining({ machineSerial: SERIAL, zNumber: 42, closedAt: marker?.at })]);
    expect(await leerMarca(Z_EN_CURSO)).toBe('');
    expect(printer.bridge.calls).toEqual([{ cmd: 'hka_report', args: { port: 'COM3', kind: 'Z' } }]);
  });

  test.each([
    { name: 'marker of 41, printer still at 41', local: 41, marker: 41, printerZ: '41', estado: 'no-salio', markerLeft: '' },
    { name: 'no marker, printer at 42 = local', local: 42, marker: null, printerZ: '42', estado: 'nada', markerLeft: null },
    { name: 'no marker, printer at 43, local 42', local: 42, marker: null, printerZ: '43', estado: 'recuperado', markerLeft: null },
    { name: 'marker of another machine, printer at 42, local 41', local: 41, marker: 'OTRA', printerZ: '42', estado: 'recuperado', markerLeft: '' },
    { name: 'marker, Z number missing', local: 41, marker: 41, printerZ: '', estado: 'desconocido', markerLeft: 'kept' },
    { name: 'marker, Z number not whole', local: 41, marker: 41, printerZ: '42.5', estado: 'desconocido', markerLeft: 'kept' },
    { name: 'marker, Z number not a number', local: 41, marker: 41, printerZ: 'Z42', estado: 'desconocido', markerLeft: 'kept' },
    { name: 'no marker, Z number missing', local: 41, marker: null, printerZ: '', estado: 'nada', markerLeft: null },
  ])('$name: $estado', async ({ local, marker, printerZ, estado, markerLeft }) => {
    await recordarUltimoZDelServidor(SERIAL, { zNumber: local, closedAt: '2026-12-16T23:00:00Z' });
    if (marker === 'OTRA') await markZInProgress('OTRA0000001', 41);
    else if (typeof marker === 'number') await markZInProgress(SERIAL, marker);
    const before = await leerMarca(Z_EN_CURSO);
    printerAnswers(zAnswer(printerZ));
    expect((await reconcileZClose('COM3', CONTEXT)).estado).toBe(estado);
    expect(await leerMarca(Z_EN_CURSO)).toBe(markerLeft === 'kept' ? before : markerLeft);
    expect((await records()).length).toBe(estado === 'recuperado' ? 1 : 0);
  });

  test('a marker that does not read is still an attempt: the printer\'s Z against the local record decides', async () => {
    await recordarUltimoZDelServidor(SERIAL, { zNumber: 41, closedAt: '2026-12-16T23:00:00Z' });
    await guardarMarca(Z_EN_CURSO, '{"at": roto');
    printerAnswers(zAnswer('41'));
    expect((await reconcileZClose('COM3', CONTEXT)).estado).toBe('no-salio');
    expect(await leerMarca(Z_EN_CURSO)).toBe('');
    await guardarMarca(Z_EN_CURSO, '{"at": roto');
    printerAnswers(zAnswer('42'));
    expect((await reconcileZClose('COM3', CONTEXT)).estado).toBe('recuperado');
    expect(await findLastLocalFiscalZ(SERIAL)).toMatchObject({ zNumber: 42 });
  });

  test.each([
    { name: 'a refused read', answer: () => JSON.stringify({ ok: false, message: 'Tapa abierta' }) },
    { name: 'a port that does not open', answer: () => { throw 'No se pudo abrir el puerto COM3: Access is denied.'; } },
  ])('$name: "desconocido" with a marker, which stays; "nada" without', async ({ answer }) => {
    printer.bridge.answer(answer);
    expect(await reconcileZClose('COM3', CONTEXT)).toEqual({ estado: 'nada' });
    await markZInProgress(SERIAL, 41);
    const marker = await leerMarca(Z_EN_CURSO);
    expect(await reconcileZClose('COM3', CONTEXT)).toEqual({ estado: 'desconocido' });
    expect(await leerMarca(Z_EN_CURSO)).toBe(marker);
  });
});

describe('recordFiscalZ', () => {
  const report = toFiscalReport(zAnswer('0042'));

  test('the record: nets of the report, empty texts left out, the printer\'s answer kept', () => {
    const record = toFiscalZRecord(report, 't-1', 'b-1', '2026-12-17T22:01:00.000Z');
    expect(record).toMatchObject({
      machineSerial: SERIAL, zNumber: 42, terminalId: 't-1', branchId: 'b-1', closedAt: '2026-12-17T22:01:00.000Z',
      exemptSales: 8, igtfBase: 50, igtfValue: 1.5, totalTax: 16, totalDevolution: 2, lastInvoiceNumber: '00000120',
      printerDatetime: '17/12/2026 22:00',
    });
    expect(Object.keys(record)).not.toEqual(expect.arrayContaining(['zReportDate']));
    expect(Object.keys(record).filter((k) => k.startsWith('last'))).toEqual(['lastInvoiceNumber']);
    expect(JSON.parse(String(record.rawJson))).toMatchObject({ last_z_number: '0042' });
  });

  test('sent twice, the server keeps one', async () => {
    expect(await recordFiscalZ(report, CONTEXT)).toEqual({ synced: true });
    expect(await recordFiscalZ(report, { ...CONTEXT, closedAt: '2026-12-17T23:00:00Z' })).toEqual({ synced: true });
    expect(await records()).toHaveLength(1);
  });

  test.each([
    { name: 'a 500', fault: { status: 500 }, result: { synced: false } },
    { name: 'no answer', fault: { drop: true }, result: { synced: false } },
    { name: 'a refusal', fault: { status: 422, body: { message: 'La máquina no pertenece a esta sucursal.' } },
      result: { synced: false, rechazo: 'La máquina no pertenece a esta sucursal.' } },
  ])('$name: kept here, pending for the upload pass', async ({ fault, result }) => {
    await fx.sim.arm({ route: 'POST /v1/fiscal-z-reports', ...fault });
    expect(await recordFiscalZ(report, CONTEXT)).toEqual(result);
    expect((await listPendingFiscalZ()).map((r) => r.id)).toEqual([`${SERIAL}:42`]);
  });
});
