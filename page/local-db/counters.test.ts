// Provisional sale numbers and movement vouchers over the real schema.
import { describe, expect, test } from 'vitest';
import {
  guardarSerieDeLaCaja,
  nextProvisionalNumber,
  seedProvisionalCounter,
  sembrarNumerosDeMovimiento,
  siguienteNumeroDeMovimiento,
} from './counters';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

describe('provisional numbers', () => {
  test('the code digits are the series until the server gives one', async () => {
    await seedProvisionalCounter('t1', 11);
    expect(await nextProvisionalNumber('t1', 'A435')).toBe('435000012');
    await guardarSerieDeLaCaja('t1', 7);
    expect(await nextProvisionalNumber('t1', 'A435')).toBe('7000013');
  });

  test('a lower seed never lowers the counter; bad seeds and series are ignored', async () => {
    await seedProvisionalCounter('t1', 55);
    await seedProvisionalCounter('t1', 40);
    await seedProvisionalCounter('t1', Number.NaN);
    await guardarSerieDeLaCaja('t1', 0);
    await guardarSerieDeLaCaja('t1', 2.5);
    expect(await nextProvisionalNumber('t1', 'CAJA')).toBe('1000056');
  });

  test.each([
    { code: '', n: '1000001' },
    { code: 'X12345', n: '999000001' },
    { code: 'C000', n: '1000001' },
  ])('code "$code" numbers its first sale $n', async ({ code, n }) => {
    expect(await nextProvisionalNumber('t9', code)).toBe(n);
  });

  test('concurrent callers never get the same number', async () => {
    const numbers = await Promise.all(Array.from({ length: 20 }, () => nextProvisionalNumber('t1', 'A1')));
    expect(new Set(numbers).size).toBe(20);
  });
});

describe('movement vouchers', () => {
  test('deposits and payouts count apart', async () => {
    expect(await siguienteNumeroDeMovimiento('deposit', 'A435')).toBe('CAR-A435-000001');
    expect(await siguienteNumeroDeMovimiento('payout', 'A435')).toBe('RET-A435-000001');
    expect(await siguienteNumeroDeMovimiento('deposit', '')).toBe('CAR-CAJA-000002');
  });

  test('seeding raises and never lowers', async () => {
    await sembrarNumerosDeMovimiento({ deposit: 1_000_000, payout: 5 });
    await sembrarNumerosDeMovimiento({ deposit: 3, payout: 0 });
    expect(await siguienteNumeroDeMovimiento('deposit', 'B1')).toBe('CAR-B1-1000001');
    expect(await siguienteNumeroDeMovimiento('payout', 'B1')).toBe('RET-B1-000006');
  });

  test('an unknown kind is refused', async () => {
    await expect(siguienteNumeroDeMovimiento('robo' as never, 'B1')).rejects.toThrow('Tipo de movimiento');
  });
});
