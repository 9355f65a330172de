import { expect, test } from 'vitest';
import {
  formatBs,
  formatBsNumber,
  formatCount,
  formatDate,
  formatRate,
  formatRif,
  formatShortDateTime,
  formatUsd,
  formatUsdAsBs,
} from './formats';

test.each([
  { text: formatBs(1234.5), want: 'Bs. 1.234,50' },
  { text: formatBs(0), want: 'Bs. 0,00' },
  { text: formatBs(-1234567.891), want: 'Bs. -1.234.567,89' },
  { text: formatBsNumber(999.995), want: '1.000,00' },
  { text: formatBsNumber(-0.001), want: '0,00' },
  { text: formatUsd(1234.5), want: '$1.234,50' },
  { text: formatUsd(-3.456), want: '$-3,46' },
  { text: formatUsdAsBs(1.004, 36.5), want: 'Bs. 36,50' }, // dollars cut to the cent first
  { text: formatUsdAsBs(2, 0), want: 'Bs. —' },
  { text: formatRate(36.12345678), want: '36,12 Bs/USD' },
  { text: formatRate(0), want: '— Bs/USD' },
  { text: formatRate(null), want: '— Bs/USD' },
  { text: formatCount(1234), want: '1.234' },
  { text: formatCount(999), want: '999' },
  { text: formatCount(1234567.4), want: '1.234.567' },
  { text: formatCount(0), want: '0' },
])('$want', ({ text, want }) => expect(text).toBe(want));

test.each([
  { value: '2025-03-10', want: '10/03/2025' },
  // 03:30 UTC on the 11th is still the 10th in Caracas (and already the 11th here in Tokyo).
  { value: '2025-03-11T03:30:00Z', want: '10/03/2025' },
  { value: new Date('2025-03-11T04:30:00Z'), want: '11/03/2025' },
  { value: Date.UTC(2025, 0, 1, 3), want: '31/12/2024' },
  { value: '', want: '' },
  { value: null, want: '' },
  { value: 'no es fecha', want: '' },
])('formatDate($value) = "$want"', ({ value, want }) => expect(formatDate(value)).toBe(want));

test('formatShortDateTime shows the Caracas clock', () => {
  const text = formatShortDateTime('2025-03-11T03:30:00Z');
  expect(text).toMatch(/10/);
  expect(text).toMatch(/11:30/);
  expect(formatShortDateTime('')).toBe('');
  expect(formatShortDateTime('nada')).toBe('');
});

test.each([
  { value: 'j-123456789', want: 'J-12345678-9' },
  { value: ' v123456789 ', want: 'V-12345678-9' },
  { value: 'G-200000001', want: 'G-20000000-1' },
  { value: 'P123456789', want: 'P123456789' },
  { value: 'J-12345678', want: 'J-12345678' },
  { value: 'X123456789', want: 'X123456789' },
  { value: null, want: '' },
])('formatRif($value) = "$want"', ({ value, want }) => expect(formatRif(value)).toBe(want));
