// The terminal API against a real back-end simulator and a real, migrated pos.db:
// what redeeming a code stores (and never stores when the queue objects or cannot
// be asked), and the small calls other screens use.
import { describe, expect, test } from 'vitest';
import { TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_PAIRING_CODE, TEST_TERMINAL, testSeed } from '../../simulators/backend/testing';
import { setSqlBackend } from '../local-db/db';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { getLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { serieDeFacturacion } from '../local-db/thermal-numbers';
import { upsertLocalTerminals } from '../local-db/till-store';
import { API_ENDPOINTS } from '../backend/endpoints';
import { clearTerminalPairing, getCachedApiKey, PAIRING_FILE, setCachedApiKey } from './pairing-store';
import {
  bindFiscalPrinter,
  fetchLastProvisional,
  fetchMyTerminal,
  fetchUltimasFacturasTermicas,
  redeemPairingCode,
  reportarEquipo,
  setFiscalIgtf,
} from './terminal-api';
import { useClientFixture } from '../backend/testing/client-fixture';

const fx = useClientFixture();
const db = useLocalDb();

/** A till that was never paired: empty .pairing.dat, no cached key. */
async function unpaired() {
  await clearTerminalPairing();
  setCachedApiKey(null);
}

const failureOf = (request: Promise<unknown>) =>
  request.then(
    () => expect.unreachable('the call should have failed'),
    (e: unknown) => e as Error,
  );

const seriesRow = (terminalId: string) =>
  db().connect().prepare('SELECT series FROM terminal_local_counter WHERE terminal_id = ?').get(terminalId) as { series: number | null } | undefined;

async function queueSaleOf(terminalId: string, clientUuid = 'venta-1') {
  await enqueuePendingTicket({
    clientUuid,
    cashSessionId: 'turno-1',
    terminalId,
    branchId: TEST_BRANCH,
    customerId: null,
    exchangeRateUsdBs: 118.5,
    payload: { items: [] },
  });
}

describe('redeemPairingCode', () => {
  test('sends the code upper-cased, stores the pairing, the key, the paired till and both series', async () => {
    await fx.sim.control('POST', '/seed', {
      terminals: testSeed().terminals.map((t) => (t.id === TEST_OTHER_TERMINAL ? { ...t, series: '7', invoiceSeries: '007' } : t)),
    });
    await unpaired();
    const before = Date.now();

    const answer = await redeemPairingCode(`  ${TEST_PAIRING_CODE.toLowerCase()} `);

    expect(answer).toMatchObject({ terminalId: TEST_OTHER_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T2', series: 7, invoiceSeries: '007' });
    const [pair] = (await fx.sim.requests()).filter((r) => r.path === API_ENDPOINTS.terminals.pair);
    expect(pair).toMatchObject({ method: 'POST', body: { code: TEST_PAIRING_CODE }, hadTerminalKey: false });

    const saved = fx.stores.saved.get(PAIRING_FILE) as Record<string, string>;
    expect(saved).toEqual({
      apiKey: answer.apiKey,
      terminalId: TEST_OTHER_TERMINAL,
      branchId: TEST_BRANCH,
      terminalCode: 'CAJA-T2',
      pairedAt: expect.any(String),
    });
    expect(Date.parse(saved.pairedAt!)).toBeGreaterThanOrEqual(before - 1000);
    expect(getCachedApiKey()).toBe(answer.apiKey);
    expect(await getLocalSetting('pos_caja_emparejada')).toBe(TEST_OTHER_TERMINAL);
    expect(seriesRow(TEST_OTHER_TERMINAL)?.series).toBe(7);
    expect(await serieDeFacturacion(TEST_OTHER_TERMINAL)).toBe('007');

    await fetchMyTerminal();
    const me = (await fx.sim.requests()).find((r) => r.path === API_ENDPOINTS.terminals.me);
    expect(me).toMatchObject({ hadTerminalKey: true, terminalId: TEST_OTHER_TERMINAL });
  });

  test('a series that is not a positive integer is not stored; the pairing still is', async () => {
    await unpaired();
    await fx.sim.arm({
      route: 'POST /v1/terminals/pair',
      status: 200,
      body: { apiKey: 'clave-nueva', terminalId: TEST_OTHER_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T2', series: 'B', invoiceSeries: 'FB' },
    });
    await redeemPairingCode(TEST_PAIRING_CODE);
    expect(seriesRow(TEST_OTHER_TERMINAL)?.series ?? null).toBeNull();
    expect(await serieDeFacturacion(TEST_OTHER_TERMINAL)).toBe('FB');
    expect(fx.stores.saved.get(PAIRING_FILE)).toMatchObject({ terminalId: TEST_OTHER_TERMINAL });
  });

  test('rows of another till waiting: refused with the text naming it, nothing stored', async () => {
    await upsertLocalTerminals([{ id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1' }]);
    await queueSaleOf(TEST_TERMINAL, 'venta-1');
    await queueSaleOf(TEST_TERMINAL, 'venta-2');
    const before = structuredClone(fx.stores.saved.get(PAIRING_FILE));

    const e = await failureOf(redeemPairingCode(TEST_PAIRING_CODE));

    expect(e.message).toBe(
      'Este equipo tiene 2 operación(es) sin subir de la caja CAJA-T1. Suba primero lo pendiente: empareje de nuevo con la caja CAJA-T1, espere a que la cola quede vacía y después empareje con la otra.',
    );
    expect(fx.stores.saved.get(PAIRING_FILE)).toEqual(before);
    expect(getCachedApiKey()).toBe(before?.apiKey);
    expect(await getLocalSetting('pos_caja_emparejada')).toBeNull();
  });

  test('the queue cannot be asked: pairing is refused with the reason, nothing stored', async () => {
    await unpaired();
    setSqlBackend(async () => {
      throw new Error('database is locked');
    });

    const e = await failureOf(redeemPairingCode(TEST_PAIRING_CODE));

    expect(e.message).toMatch(/^No se pudo revisar si este equipo tiene operaciones sin subir de otra caja, así que no se emparejó\./);
    expect(fx.stores.saved.get(PAIRING_FILE)).toEqual({});
    expect(getCachedApiKey()).toBeNull();
  });

  test('a code the server refuses reaches the caller with its text; nothing stored', async () => {
    await unpaired();
    const e = await failureOf(redeemPairingCode('ZZZ-ZZZ-ZZZ'));
    expect(e.message).toBe('El código de emparejamiento no existe o ya fue usado.');
    expect(fx.stores.saved.get(PAIRING_FILE)).toEqual({});
    expect(getCachedApiKey()).toBeNull();
  });

  test('an answer without a key is a failure, never a half pairing', async () => {
    await unpaired();
    await fx.sim.arm({ route: 'POST /v1/terminals/pair', status: 200, body: { terminalId: TEST_OTHER_TERMINAL, branchId: TEST_BRANCH } });
    const e = await failureOf(redeemPairingCode(TEST_PAIRING_CODE));
    expect(e.message).toBe('El servidor respondió al emparejar con un formato inesperado.');
    expect(fx.stores.saved.get(PAIRING_FILE)).toEqual({});
  });
});

describe('the till’s own calls', () => {
  test('terminal record, counters, IGTF switch, equipment and fiscal binding', async () => {
    await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, {
      armFiscalPairing: true,
      devices: { lastProvisional: 1_000_045, ultimaFactura: 12, ultimaNotaDeDebito: 2 },
    });

    expect(await fetchMyTerminal()).toMatchObject({ id: TEST_TERMINAL, code: 'CAJA-T1', branchId: TEST_BRANCH, sucursal: { id: TEST_BRANCH, isWithholdingAgent: false } });
    expect(await fetchLastProvisional()).toEqual({ lastNumber: 1_000_045 });
    expect(await fetchUltimasFacturasTermicas()).toEqual({ ultimaFactura: 12, ultimaNotaDeCredito: 0, ultimaNotaDeDebito: 2 });
    await setFiscalIgtf(true);
    await expect(reportarEquipo({ thermalPrinterName: 'Impresora: TM-T20' })).resolves.toBeUndefined();
    expect(await bindFiscalPrinter('zpa1234567')).toEqual({ serial: 'ZPA1234567' });

    expect(await fetchMyTerminal()).toMatchObject({ fiscalPrinterSerial: 'ZPA1234567', fiscalIgtfEnabled: true });
    const posts = (await fx.sim.requests()).filter((r) => r.method === 'POST').map((r) => [r.path, r.body]);
    expect(posts).toEqual([
      [API_ENDPOINTS.terminals.fiscalIgtf, { enabled: true }],
      [API_ENDPOINTS.terminals.equipo, { thermalPrinterName: 'Impresora: TM-T20' }],
      [API_ENDPOINTS.terminals.bindFiscalPrinter, { serial: 'zpa1234567' }],
    ]);
  });

  test('a binding the server refuses reaches the caller with its text', async () => {
    const e = await failureOf(bindFiscalPrinter('ZPA1234567'));
    expect(e.message).toBe('El emparejamiento de la impresora fiscal no está habilitado para esta caja.');
  });
});
