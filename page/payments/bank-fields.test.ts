// The typing rules of the bank forms: what each field keeps while typing and what passes.
import { describe, expect, test } from 'vitest';
import { bsAmountText, cleanDocument, isDocument, isPhone, isReference, phoneDigits, readBsAmount } from './bank-fields';

describe('cleanDocument', () => {
  test.each([
    { typed: 'v-12.345.678', kept: 'V12345678' },
    { typed: 'j305678910', kept: 'J305678910' },
    { typed: '12V345678', kept: '12345678' },
    { typed: 'VE12345', kept: 'V12345' },
    { typed: 'x-1234567', kept: '1234567' },
    { typed: 'V1234567890123', kept: 'V1234567890' },
    { typed: '123456789012', kept: '1234567890' },
  ])('$typed keeps $kept', ({ typed, kept }) => expect(cleanDocument(typed)).toBe(kept));
});

test.each([
  { check: isPhone, value: '04141234567', ok: true },
  { check: isPhone, value: '02121234567', ok: false },
  { check: isPhone, value: '0414123456', ok: false },
  { check: isDocument, value: 'V12345', ok: true },
  { check: isDocument, value: '1234567890', ok: true },
  { check: isDocument, value: 'V1234', ok: false },
  { check: isDocument, value: 'X12345678', ok: false },
  { check: isReference, value: '12345678', ok: true },
  { check: isReference, value: '123456789012', ok: true },
  { check: isReference, value: '1234567', ok: false },
])('$check.name($value) is $ok', ({ check, value, ok }) => expect(check(value)).toBe(ok));

test.each([
  { typed: '0414-123.45.67 x', kept: '04141234567' },
  { typed: '041412345678', kept: '04141234567' },
])('phoneDigits($typed) = $kept', ({ typed, kept }) => expect(phoneDigits(typed)).toBe(kept));

test.each([
  { typed: '100,015', kept: '100,01', bs: 100.01 },
  { typed: '1.250.5', kept: '1.25', bs: 1.25 },
  { typed: 'Bs 50', kept: '50', bs: 50 },
  { typed: ',5', kept: ',5', bs: 0.5 },
  { typed: '', kept: '', bs: 0 },
])('the amount $typed keeps $kept, read as $bs', ({ typed, kept, bs }) => {
  expect(bsAmountText(typed)).toBe(kept);
  expect(readBsAmount(kept)).toBe(bs);
});
