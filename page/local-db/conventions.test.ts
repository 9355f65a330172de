// Time and search-text conventions every store follows. The tests run in Asia/Tokyo
// (vitest.config.ts), so a stray local-time call shows as a wrong day or hour.
import { describe, expect, test } from 'vitest';
import { execute, select } from './db';
import { buildSearchText, normalizeSearchText } from './search-text';
import { formatSqliteUtc, parseSqliteUtc } from './sqlite-time';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

describe('parseSqliteUtc', () => {
  test.each([
    { text: '2025-03-07 14:30:00', iso: '2025-03-07T14:30:00.000Z' },
    { text: '2025-03-07 14:30:00.250', iso: '2025-03-07T14:30:00.250Z' },
    { text: '2025-03-07T14:30:00Z', iso: '2025-03-07T14:30:00.000Z' },
    { text: '2025-03-07T10:30:00-04:00', iso: '2025-03-07T14:30:00.000Z' },
    { text: '2025-03-07T10:30:00-0400', iso: '2025-03-07T14:30:00.000Z' },
    { text: '2025-03-07T20:00:00+05:30', iso: '2025-03-07T14:30:00.000Z' },
  ])('$text is $iso', ({ text, iso }) => expect(parseSqliteUtc(text)?.toISOString()).toBe(iso));

  test.each([null, undefined, '', 'mañana', '2025-13-45 99:00:00'])('%j gives null', (text) =>
    expect(parseSqliteUtc(text)).toBeNull());
});

describe('formatSqliteUtc', () => {
  // ICU may put no-break spaces before "a. m."; what matters is the digits and the order.
  const plain = (text: string) => text.replace(/\s/g, ' ');

  test.each([
    { text: '2025-03-07 14:30:00', shown: '07/03/2025, 10:30 a. m.' },
    // After 8 p.m. in Caracas it is already the next day in UTC (and in Tokyo).
    { text: '2025-03-08 02:15:00', shown: '07/03/2025, 10:15 p. m.' },
    { text: '2025-03-07T23:59:00-04:00', shown: '07/03/2025, 11:59 p. m.' },
  ])('$text shows as $shown', ({ text, shown }) => expect(plain(formatSqliteUtc(text))).toBe(shown));

  test.each([null, '', 'no es una hora'])('%j shows as ""', (text) => expect(formatSqliteUtc(text)).toBe(''));
});

describe('search text', () => {
  test.each([
    { text: 'Clavulánico', normal: 'CLAVULANICO' },
    { text: 'niño ÑAME über', normal: 'NINO NAME UBER' },
    { text: null, normal: '' },
    { text: '', normal: '' },
  ])('normalizeSearchText($text) = "$normal"', ({ text, normal }) => expect(normalizeSearchText(text)).toBe(normal));

  test('buildSearchText joins the present parts and collapses white space', () =>
    expect(buildSearchText(['  Amoxicilina ', null, '', 'Ácido  clavulánico\t500 mg', undefined])).toBe(
      'AMOXICILINA ACIDO CLAVULANICO 500 MG',
    ));

  test('a search typed without accents finds the stored name written with them', async () => {
    await execute('INSERT INTO products (id, description, search_text) VALUES (?, ?, ?), (?, ?, ?)', [
      'p1', 'Amoxicilina + Ácido Clavulánico 875 mg', buildSearchText(['Amoxicilina + Ácido Clavulánico 875 mg', 'Genven']),
      'p2', 'Ibuprofeno 400 mg', buildSearchText(['Ibuprofeno 400 mg']),
    ]);
    const found = await select<{ id: string }>('SELECT id FROM products WHERE search_text LIKE ?', [
      `%${normalizeSearchText('acido clavulanico')}%`,
    ]);
    expect(found).toEqual([{ id: 'p1' }]);
  });
});
