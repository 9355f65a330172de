// Transcribed closes of wireless terminals over a real pos.db and the back-end simulator
// on loopback: reading typed amounts, the form's checks, the half-cent comparison, and
// the save that keeps a close unsent on a time-out, keeps nothing on a refusal and
// stores one row per form whatever path it took.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { resetConnectivityForTests } from '../sync/connectivity';
import { subirLoPendienteDeLaCaja } from '../sync/journal-upload';
import { rememberBatch, rememberedBatch } from './batch-voucher';
import {
  compareTranscribedClose, fetchWirelessBatchSummary, isWirelessTerminal, parseBsAmount, saveWirelessClose, UNEXPECTED_ANSWER,
  validateTranscribedClose, type TranscribedClose, type TranscribedCloseForm,
} from './wireless-close';

const fx = useClientFixture();
useLocalDb();
beforeEach(() => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

const CLOSE = 'POST /v1/control-de-caja/lote-del-punto';
const PUNTO = 'PUNTO_INALAMBRICO';

interface BatchRow {
  id: string; kind: string; provider: string; acquirer: string; outcome: string; ok: number; method_code: string;
  batch: string; credit_bs: number; debit_bs: number; total_bs: number; raw_json: string; synced_at: string | null;
}
const rows = () => select<BatchRow>('SELECT * FROM terminal_batches ORDER BY rowid');
const serverCloses = async () =>
  ((await fx.sim.control('GET', '/records')) as Record<string, unknown[] | undefined>).wirelessBatchCloses ?? [];

const close = (changes: Partial<TranscribedClose> = {}): TranscribedClose => ({
  id: '6f1c0c2e-3b7a-4c55-9a57-000000000001', metodo: PUNTO, cajeroId: 'u-1', lote: '42', cantidad: 3,
  debitoBs: 600.1, creditoBs: 400.25, ...changes,
});

describe('parseBsAmount', () => {
  test.each([
    { text: '1.234,56', bs: 1234.56 },
    { text: '1234.5', bs: 1234.5 },
    { text: '1234,5', bs: 1234.5 },
    { text: ' 1 234,56 ', bs: 1234.56 },
    { text: '0', bs: 0 },
    { text: '12.345.678,9', bs: 12345678.9 },
    { text: '1.234', bs: null },
    { text: '12,345', bs: null },
    { text: '', bs: null },
    { text: '   ', bs: null },
    { text: '1,', bs: null },
    { text: ',5', bs: null },
    { text: '-5', bs: null },
    { text: '1e3', bs: null },
    { text: '12,34,5', bs: null },
  ])('«$text» reads as $bs', ({ text, bs }) => expect(parseBsAmount(text)).toBe(bs));
});

describe('validateTranscribedClose', () => {
  const typed: TranscribedCloseForm = { lote: '42', cantidad: '3', debitoBs: '1.000,00', creditoBs: '0' };
  test.each([
    { name: 'no batch', form: { lote: ' ' }, field: 'lote', message: 'Escriba el «Número de lote» que imprimió el punto de venta.' },
    { name: 'a batch with letters', form: { lote: '4A' }, field: 'lote', message: 'El «Número de lote» lleva sólo dígitos, hasta 10.' },
    { name: 'an 11-digit batch', form: { lote: '12345678901' }, field: 'lote', message: 'El «Número de lote» lleva sólo dígitos, hasta 10.' },
    { name: 'no debit (before a missing count)', form: { debitoBs: '', cantidad: '' }, field: 'debitoBs', message: 'Escriba el «Total de débito (Bs)»; si no hubo, ponga 0.' },
    { name: 'an unreadable debit', form: { debitoBs: '1.234' }, field: 'debitoBs', message: 'El «Total de débito (Bs)» es un monto en bolívares, con hasta 2 decimales.' },
    { name: 'no credit', form: { creditoBs: '' }, field: 'creditoBs', message: 'Escriba el «Total de crédito (Bs)»; si no hubo, ponga 0.' },
    { name: 'an unreadable credit', form: { creditoBs: '12,345' }, field: 'creditoBs', message: 'El «Total de crédito (Bs)» es un monto en bolívares, con hasta 2 decimales.' },
    { name: 'no count', form: { cantidad: '' }, field: 'cantidad', message: 'Escriba la «Cantidad de transacciones» que imprimió el punto de venta.' },
    { name: 'a count with a decimal', form: { cantidad: '2.5' }, field: 'cantidad', message: 'La «Cantidad de transacciones» es un número entero.' },
    { name: 'a 7-digit count', form: { cantidad: '1234567' }, field: 'cantidad', message: 'La «Cantidad de transacciones» es un número entero.' },
  ])('$name: the first failure is on «$field»', ({ form, field, message }) =>
    expect(validateTranscribedClose({ ...typed, ...form })).toEqual({ ok: false, field, message }));

  test('a whole printout reads into figures', () =>
    expect(validateTranscribedClose(typed)).toEqual({ ok: true, figures: { lote: '42', cantidad: 3, debitoBs: 1000, creditoBs: 0 } }));
});

describe('compareTranscribedClose: half a cent decides', () => {
  test.each([
    { name: 'equal', debit: 600, credit: 400, cuadra: true, torcido: false, total: 0 },
    { name: 'the split crossed', debit: 600, credit: 400, sysDebit: 500, sysCredit: 500, cuadra: true, torcido: true, total: 0 },
    { name: 'a cent over', debit: 600.01, credit: 400, cuadra: false, torcido: false, total: 0.01 },
    { name: 'a cent short', debit: 600, credit: 399.99, cuadra: false, torcido: false, total: -0.01 },
    { name: 'float noise below half a cent', debit: 0.1 + 0.2, credit: 0, sysDebit: 0.3, sysCredit: 0, cuadra: true, torcido: false, total: 0 },
  ])('$name', ({ debit, credit, sysDebit = 600, sysCredit = 400, cuadra, torcido, total }) => {
    const c = compareTranscribedClose({ debitoBs: debit, creditoBs: credit }, { debitoBs: sysDebit, creditoBs: sysCredit });
    expect(c).toMatchObject({ cuadra, desgloseTorcido: torcido, totalBs: total });
  });
});

test.each([
  { kind: 'punto_venta', posDriver: null, wireless: true },
  { kind: 'punto_venta', posDriver: ' ', wireless: true },
  { kind: 'punto_venta', posDriver: 'sitef', wireless: false },
  { kind: 'efectivo', posDriver: null, wireless: false },
])('a $kind method with driver «$posDriver» is wireless: $wireless', ({ kind, posDriver, wireless }) =>
  expect(isWirelessTerminal({ kind, posDriver })).toBe(wireless));

test('the summary reads what the branch charged with the terminal; an answer it cannot read says so calmly', async () => {
  expect(await fetchWirelessBatchSummary(PUNTO)).toEqual({ sistema: { cobros: 0, creditoBs: 0, debitoBs: 0 }, desde: null, ultimoLote: null });
  await fx.sim.arm({ route: 'GET /v1/control-de-caja/lote-del-punto/:code', status: 200, body: { sistema: null } });
  await expect(fetchWirelessBatchSummary(PUNTO)).rejects.toThrow(UNEXPECTED_ANSWER);
});

describe('saveWirelessClose', () => {
  test('online: closed on the server, one uploaded row, the remembered batch forgotten', async () => {
    rememberBatch(PUNTO, '42', 's-1');
    const upload = vi.fn();
    const outcome = await saveWirelessClose(close(), false, upload);
    expect(outcome).toMatchObject({ kind: 'closed', answer: { lote: '42', comparacion: { cuadra: false, totalBs: 1000.35 } } });
    expect(await serverCloses()).toHaveLength(1);
    const [row] = await rows();
    expect(row).toMatchObject({
      id: close().id, kind: 'close', provider: 'manual', acquirer: 'manual', outcome: 'manual', ok: 1, method_code: PUNTO,
      batch: '42', debit_bs: 600.1, credit_bs: 400.25, total_bs: 1000.35,
    });
    expect(JSON.parse(row!.raw_json)).toEqual({ cajeroId: 'u-1', cantidad: 3 });
    expect(row!.synced_at).not.toBeNull();
    expect(rememberedBatch(PUNTO)).toBe('');
    expect(upload).not.toHaveBeenCalled();
  });

  test.each([
    { name: 'the server times out', fault: { route: CLOSE, delayMs: 2_000 } },
    { name: 'the connection drops', fault: { route: CLOSE, drop: true } },
    { name: 'the server fails with 503', fault: { route: CLOSE, status: 503 } },
    { name: 'the server\'s answer cannot be read', fault: { route: CLOSE, status: 200, body: { lote: '42' } } },
  ])('$name: the close is kept in the till unsent, the batch forgotten, the upload started', async ({ fault }) => {
    fx.setTimeoutMs(200);
    await fx.sim.arm(fault);
    rememberBatch(PUNTO, '42', 's-1');
    const upload = vi.fn();
    expect(await saveWirelessClose(close(), false, upload)).toEqual({ kind: 'saved-in-till' });
    expect(await rows()).toEqual([expect.objectContaining({ id: close().id, provider: 'manual', batch: '42', synced_at: null })]);
    expect(rememberedBatch(PUNTO)).toBe('');
    expect(upload).toHaveBeenCalledOnce();
  });

  test('a 400 shows the server\'s text and saves nothing, the batch still remembered', async () => {
    await fx.sim.arm({ route: CLOSE, status: 400, body: { message: 'El «lote» lleva sólo dígitos, hasta 10.' } });
    rememberBatch(PUNTO, '42', 's-1');
    const upload = vi.fn();
    expect(await saveWirelessClose(close(), false, upload)).toEqual({ kind: 'refused', message: 'El «lote» lleva sólo dígitos, hasta 10.' });
    expect(await rows()).toEqual([]);
    expect(rememberedBatch(PUNTO)).toBe('42');
    expect(upload).not.toHaveBeenCalled();
  });

  test('one row per form id: saved in the till, then closed on the server, then offline again', async () => {
    fx.setTimeoutMs(200);
    await fx.sim.arm({ route: CLOSE, delayMs: 2_000, times: 1 });
    await saveWirelessClose(close(), false, vi.fn());
    expect(await saveWirelessClose(close(), false, vi.fn())).toMatchObject({ kind: 'closed' });
    await saveWirelessClose(close(), true, vi.fn());
    const kept = await rows();
    expect(kept).toHaveLength(1);
    // The first write stands: the row still waits for the upload, which the server takes once by id.
    expect(kept[0]!.synced_at).toBeNull();
    expect(await serverCloses()).toHaveLength(1);
  });

  test('offline: the server is not asked, and the kept close goes up with the till\'s upload', async () => {
    let uploaded: Promise<unknown> = Promise.resolve();
    expect(await saveWirelessClose(close(), true, () => { uploaded = subirLoPendienteDeLaCaja(); })).toEqual({ kind: 'saved-in-till' });
    await uploaded;
    expect((await fx.sim.requests()).filter((r) => r.path === '/v1/control-de-caja/lote-del-punto')).toEqual([]);
    const records = (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>;
    expect(records.cardBatches).toEqual([expect.objectContaining({ id: close().id, provider: 'manual', batch: '42', cantidad: 3, cajeroId: 'u-1' })]);
    expect((await rows())[0]!.synced_at).not.toBeNull();
  });
});
