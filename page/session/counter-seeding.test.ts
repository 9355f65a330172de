// The start-up seeding of series and counters on real SQLite: a failed pass is tried
// again, and a till that never had thermal counters hands out no number before one succeeds.
import { afterEach, expect, test } from 'vitest';
import { nextProvisionalNumber } from '../local-db/counters';
import { select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import {
  anotarFacturaTermica,
  CONTADORES_TERMICOS_SIN_SEMBRAR,
  guardarSerieDeFacturacion,
  sembrarFacturasTermicas,
  siguienteFacturaTermica,
} from '../local-db/thermal-numbers';
import type { TerminalRecord } from './terminal-api';
import { keepSeedingUntilDone, type CounterSource, type Seeding } from './counter-seeding';

useLocalDb();

const TERMINAL: TerminalRecord = { id: 't1', code: 'CAJA-01', branchId: 'b1', isActive: true, series: 7, invoiceSeries: 'FA' };
const LAST = { ultimaFactura: 120, ultimaNotaDeCredito: 4 };

let seeding: Seeding | null = null;
afterEach(() => seeding?.stop());

function deferred() {
  let open = () => {};
  const gate = new Promise<void>((resolve) => (open = resolve));
  return { gate, open };
}

/** A back end whose first `failures` reads of the last thermal invoices fail; later ones wait for `gate`. */
function flakySource(failures: number, gate: Promise<void> = Promise.resolve()) {
  const calls = { terminal: 0, ultimas: 0 };
  const failed = deferred();
  const source: CounterSource = {
    fetchMyTerminal: async () => {
      calls.terminal += 1;
      return TERMINAL;
    },
    fetchLastProvisional: async () => ({ lastNumber: 45 }),
    fetchUltimasFacturasTermicas: async () => {
      calls.ultimas += 1;
      if (calls.ultimas <= failures) {
        if (calls.ultimas === failures) failed.open();
        throw new Error('Network Error');
      }
      await gate;
      return LAST;
    },
  };
  return { source, calls, failedOnce: failed.gate };
}

test('a failed pass refuses thermal numbers until a later pass seeds them; then numbering follows the server', async () => {
  const release = deferred();
  const { source, calls, failedOnce } = flakySource(1, release.gate);
  seeding = keepSeedingUntilDone(TERMINAL, source, 1);
  await failedOnce;

  // The series arrived before the failure: only the missing counters hold the numbers back.
  await expect(siguienteFacturaTermica('t1', 'factura')).rejects.toThrow(CONTADORES_TERMICOS_SIN_SEMBRAR);
  await expect(anotarFacturaTermica({ clientUuid: 'v1', terminalId: 't1', venta: {} })).rejects.toThrow(CONTADORES_TERMICOS_SIN_SEMBRAR);
  expect(await select('SELECT * FROM pending_emissions')).toEqual([]);

  release.open();
  await seeding.seeded;
  expect(calls.terminal).toBe(1); // the retry looked the till up again
  expect(await siguienteFacturaTermica('t1', 'factura')).toMatchObject({ correlativo: 121, documento: 'FA-00000121' });
  expect(await siguienteFacturaTermica('t1', 'nota_credito')).toMatchObject({ correlativo: 5 });
  expect(await siguienteFacturaTermica('t1', 'nota_debito')).toMatchObject({ correlativo: 1 });
  expect(await nextProvisionalNumber('t1', 'CAJA-01')).toBe('7000046');
});

test('a start-up without the till record looks it up on the retry', async () => {
  let lookups = 0;
  const source: CounterSource = {
    fetchMyTerminal: async () => {
      lookups += 1;
      if (lookups === 1) throw new Error('timeout of 12000ms exceeded');
      return TERMINAL;
    },
    fetchLastProvisional: async () => ({ lastNumber: 0 }),
    fetchUltimasFacturasTermicas: async () => ({}),
  };
  seeding = keepSeedingUntilDone(null, source, 1);
  await seeding.seeded;
  expect(lookups).toBe(2);
  expect(await siguienteFacturaTermica('t1', 'factura')).toMatchObject({ documento: 'FA-00000001' });
});

test('a till that already keeps its counters goes on numbering without the seeding', async () => {
  await guardarSerieDeFacturacion('t1', 'FA');
  await sembrarFacturasTermicas('t1', 'factura', 30);
  expect(await siguienteFacturaTermica('t1', 'factura')).toMatchObject({ correlativo: 31 });
  // Another kind without a row of its own still waits for the server's number.
  await expect(siguienteFacturaTermica('t1', 'nota_credito')).rejects.toThrow(CONTADORES_TERMICOS_SIN_SEMBRAR);
});

