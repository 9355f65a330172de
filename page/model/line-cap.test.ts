// The cap of a sale line: stock and reserved units, a supervisor's override, a prescription.
import { expect, test } from 'vitest';
import { lineCap, UNLIMITED_QUANTITY, type LineCapInput } from './line-cap';

test.each<{ input: LineCapInput; cap: number }>([
  { input: { stock: 4 }, cap: 4 },
  { input: { stock: undefined }, cap: 0 },
  { input: { stock: 0, apartadas: 3 }, cap: 3 },
  { input: { stock: 2, apartadas: 3 }, cap: 5 },
  { input: { stock: -2, apartadas: 3 }, cap: 3 },
  { input: { stock: 0, apartadas: 3, prescriptionAllowance: 2 }, cap: 2 },
  { input: { stock: 0, overridden: true }, cap: UNLIMITED_QUANTITY },
  { input: { stock: 0, overridden: true, prescriptionAllowance: 2 }, cap: 2 },
])('lineCap($input) = $cap', ({ input, cap }) => expect(lineCap(input)).toBe(cap));
