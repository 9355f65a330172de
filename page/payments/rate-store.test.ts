// The governing-rate rule over the local rates and holidays of a real pos.db.
import { describe, expect, test } from 'vitest';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { findOperationalRate, findTasaQueRige } from './rate-store';

const currentDb = useLocalDb();

describe('findTasaQueRige', () => {
  test("applies the rule to the pair's rows and the local holidays", async () => {
    const conn = currentDb().connect();
    const insert = conn.prepare(
      'INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES (?, ?, ?, ?, ?, ?)');
    insert.run('a', 'USD', 'VES', 'BCV', 36.5, '2025-03-07');
    insert.run('b', 'USD', 'VES', 'manual', 36.9, '2025-03-10');
    insert.run('c', 'EUR', 'VES', 'BCV', 39.1, '2025-03-11');
    insert.run('d', 'USD', 'VES', 'BCV', 37.2, '2025-03-12');
    conn.prepare("INSERT INTO bank_holidays VALUES ('2025-03-10', 'Carnaval')").run();

    // Saturday: Monday is a holiday, so Tuesday's rate is required; only earlier ones are known.
    const usd = await findTasaQueRige('USD', 'VES', '2025-03-08');
    expect(usd).toMatchObject({ diaHabil: false, fechaRequerida: '2025-03-11', fechaAplicada: '2025-03-10', provisional: true });
    expect(usd.tasa).toMatchObject({ id: 'b', rate: 36.9 });

    const eur = await findTasaQueRige('EUR', 'VES', '2025-03-08');
    expect(eur).toMatchObject({ provisional: false, tasa: { id: 'c' } });
  });

  test('no rows give no rate', async () => expect(await findOperationalRate()).toBeNull());
});
