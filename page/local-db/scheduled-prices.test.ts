// Applying due scheduled prices, as the counter does before every price it reads: while
// nothing is due no statement is sent, and a price saved or written later still applies.
import { afterEach, expect, test, vi } from 'vitest';
import { execute, select, setSqlBackend } from './db';
import { aplicarPreciosQueEntraronEnVigencia, guardarPreciosProgramados } from './scheduled-prices';
import { useLocalDb } from './testing/use-local-db';

const current = useLocalDb();

afterEach(() => vi.useRealTimers());

/** Counts the statements sent from now on. */
function countStatements(): { count: number } {
  const sent = { count: 0 };
  const service = current().service();
  setSqlBackend(async (url) => {
    const db = await service.load(url);
    return {
      ...db,
      select: (query, values) => (sent.count++, db.select(query, values)),
      execute: (query, values) => (sent.count++, db.execute(query, values)),
    };
  });
  return sent;
}
const priceOf = async (id: string) => (await select<{ p: number }>('SELECT current_price_usd AS p FROM products WHERE id = ?', [id]))[0]?.p;
const at = (iso: string) => new Date(iso);

test('nothing due sends nothing; a price saved later, then one coming due, are applied', async () => {
  const sent = countStatements();
  await execute(`INSERT INTO products (id, description, current_price_usd) VALUES ('p1', 'Uno', 1), ('p2', 'Dos', 1)`);
  await guardarPreciosProgramados(['p1'], [{ productId: 'p1', desde: '2030-01-01T12:00:00Z', priceUsd: 3 }]);
  expect(await aplicarPreciosQueEntraronEnVigencia(at('2030-01-01T11:00:00Z'))).toBe(0);
  sent.count = 0;
  expect(await aplicarPreciosQueEntraronEnVigencia(at('2030-01-01T11:00:01Z'))).toBe(0);
  expect(sent.count).toBe(0);

  await guardarPreciosProgramados(['p2'], [{ productId: 'p2', desde: '2030-01-01T10:00:00Z', priceUsd: 2 }]);
  expect(await aplicarPreciosQueEntraronEnVigencia(at('2030-01-01T11:00:02Z'))).toBe(1);
  expect(await aplicarPreciosQueEntraronEnVigencia(at('2030-01-01T12:00:00Z'))).toBe(1);
  expect([await priceOf('p1'), await priceOf('p2')]).toEqual([3, 2]);
  expect(await select('SELECT * FROM scheduled_prices')).toEqual([]);
});

test('a due price written without the store is applied within 5 seconds', async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(at('2030-01-01T11:00:00Z'));
  await execute(`INSERT INTO products (id, description, current_price_usd) VALUES ('p1', 'Uno', 1)`);
  expect(await aplicarPreciosQueEntraronEnVigencia()).toBe(0);
  await execute(`INSERT INTO scheduled_prices (product_id, effective_from, price_usd) VALUES ('p1', '2030-01-01T10:00:00.000Z', 4)`);
  vi.setSystemTime(at('2030-01-01T11:00:05Z'));
  expect(await aplicarPreciosQueEntraronEnVigencia()).toBe(1);
  expect(await priceOf('p1')).toBe(4);
});
