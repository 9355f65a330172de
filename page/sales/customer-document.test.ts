import { expect, test } from 'vitest';
import {
  CHECK_DIGIT_MESSAGE, classifySearchText, COMPANY_RIF_LENGTH_MESSAGE, parseDocument, validateDocumentNumber,
} from './customer-document';

test.each([
  { text: '#123 45', kind: 'FACTURA', value: '12345' },
  { text: '  #123', kind: 'FACTURA', value: '123' },
  { text: 't01-25', kind: 'FACTURA', value: 'T01-25' },
  { text: 'TA1B-7', kind: 'FACTURA', value: 'TA1B-7' },
  { text: 'v-12.345.678', kind: 'CLIENTE', value: 'V-12345678' },
  { text: 'v.12.345.678', kind: 'CLIENTE', value: 'V-12345678' },
  { text: 'J-12345678-4', kind: 'CLIENTE', value: 'J-123456784' },
  { text: ' p 1234567 ', kind: 'CLIENTE', value: 'P-1234567' },
  { text: 'Acetaminofén 500 mg', kind: 'PRODUCTO', value: 'Acetaminofén 500 mg' },
  { text: '7591234567890', kind: 'PRODUCTO', value: '7591234567890' },
  { text: 'TX1234-5', kind: 'PRODUCTO', value: 'TX1234-5' },
])('classifySearchText("$text") is $kind $value', ({ text, kind, value }) =>
  expect(classifySearchText(text)).toEqual({ kind, value }));

test.each([
  { text: 'J-12345678-4', valid: true },
  { text: 'J-12345678-5', reason: CHECK_DIGIT_MESSAGE },
  { text: 'J-1234567', reason: COMPANY_RIF_LENGTH_MESSAGE },
  { text: 'G-1234567890', reason: COMPANY_RIF_LENGTH_MESSAGE },
  { text: 'V-123456', valid: true },
  { text: 'V-12345678', valid: true },
  { text: 'V-123456781', valid: true },
  { text: 'V-123456782', reason: CHECK_DIGIT_MESSAGE },
  { text: 'V-001000000', valid: true }, // 11 - 0 gives a check digit of 0
  { text: 'V-001000001', reason: CHECK_DIGIT_MESSAGE },
  { text: 'V-12345', reason: 'La cédula debe tener entre 6 y 9 dígitos.' },
  { text: 'E-1234567890', reason: 'La cédula debe tener entre 6 y 9 dígitos.' },
  { text: 'v-12.345.678', valid: true },
  { text: 'P-123456789012345', valid: true },
  { text: 'P-12345', reason: 'Pasaporte inválido.' },
  { text: 'P-1234567890123456', reason: 'Pasaporte inválido.' },
  { text: 'X-12345678', reason: 'Formato inválido' },
  { text: '', reason: 'Formato inválido' },
])('validateDocumentNumber("$text")', ({ text, valid, reason }) =>
  expect(validateDocumentNumber(text)).toEqual(valid ? { valid: true } : { valid: false, reason }));

test.each([
  { text: 'v-12.345.678', want: { letter: 'V', digits: '12345678' } },
  { text: ' V 12345678 ', want: { letter: 'V', digits: '12345678' } },
  { text: 'j-12345678-4', want: { letter: 'J', digits: '123456784' } },
  { text: 'V-', want: null },
  { text: 'Ana', want: null },
])('parseDocument("$text")', ({ text, want }) => expect(parseDocument(text)).toEqual(want));
