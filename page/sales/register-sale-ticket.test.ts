// The pure reading of a finished sale: which document it issued, its bolivar total and
// the customer its local detail keeps.
import { expect, test } from 'vitest';
import { minimalSale } from '../model/testing/ticket-payloads';
import type { EmittedDocument } from '../model/ticket-payload';
import {
  contingencyDocumentNumber,
  firstIssuedDocumentNumber,
  localDetailCustomer,
  localSaleTotalBs,
} from './register-sale-ticket';

const doc = (documentType: string, documentNumber: string | undefined, status = 'emitted'): EmittedDocument => ({
  methodKey: 'm', documentType, documentNumber, status, emittedAt: '2026-12-17T14:00:00.000Z',
});

test.each([
  { name: 'none', docs: undefined, first: null, contingency: null },
  { name: 'a failed invoice and one without number are ignored', docs: [doc('factura', '7', 'failed'), doc('factura', undefined), doc('factura', '9')], first: '9', contingency: null },
  { name: 'a contingency invoice alone', docs: [doc('factura_contingencia', 'A-00000120')], first: null, contingency: 'A-00000120' },
  { name: 'both', docs: [doc('factura_contingencia', 'A-1'), doc('factura', '12')], first: '12', contingency: 'A-1' },
])('issued documents: $name', ({ docs, first, contingency }) => {
  expect(firstIssuedDocumentNumber(docs)).toBe(first);
  expect(contingencyDocumentNumber(docs)).toBe(contingency);
});

test.each([
  { name: 'no tax figures', over: { subtotalExemptBs: 0, subtotalTaxableBs: 0, vatAmountBs: 0 }, igtf: 1, bs: 0 },
  { name: 'exempt + base + VAT + IGTF at the rate', over: { subtotalExemptBs: 10.005, subtotalTaxableBs: 100, vatAmountBs: 16 }, igtf: 0.15, bs: 131.48 },
])('localSaleTotalBs: $name', ({ over, igtf, bs }) => {
  const p = { ...minimalSale(), ...over };
  p.localDetail = { ...p.localDetail, igtfAmountUsd: igtf };
  expect(localSaleTotalBs(p)).toBe(bs);
});

test.each([
  { document: 'MOSTRADOR', customer: null },
  { document: '', customer: null },
  { document: 'V-12345678', customer: { documentType: 'V', documentNumber: '12345678', fullName: 'Ana' } },
  { document: 'J-40123456-7', customer: { documentType: 'J', documentNumber: '40123456-7', fullName: 'Ana' } },
  { document: '-12345678', customer: { documentType: 'V', documentNumber: '12345678', fullName: 'Ana' } },
  { document: '12345678', customer: { documentType: '12345678', documentNumber: '12345678', fullName: 'Ana' } },
])('the local detail customer of "$document"', ({ document, customer }) => {
  expect(localDetailCustomer(document, 'Ana')).toEqual(customer);
});
