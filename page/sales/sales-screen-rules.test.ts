// Clearing a sale and taking a payment off: card charges are never dropped while the
// customer stays charged.
import { expect, test } from 'vitest';
import { CARD_CHARGES_FIRST, CHANGE_ALREADY_SENT, EMITTING, clearSaleStep, removePaymentStep, type ClearState } from './sales-screen-rules';

const sale = (over: Partial<ClearState> = {}): ClearState => ({
  returnMode: false, changeSent: false, processing: false, lineCount: 1, hasCustomer: false, payments: [], ...over,
});

test.each([
  { name: 'a sale with lines asks a supervisor', s: sale(), step: { kind: 'ask' } },
  { name: 'only a customer still asks', s: sale({ lineCount: 0, hasCustomer: true }), step: { kind: 'ask' } },
  { name: 'nothing on screen: nothing to do', s: sale({ lineCount: 0 }), step: { kind: 'nothing' } },
  { name: 'return mode: not here', s: sale({ returnMode: true }), step: { kind: 'nothing' } },
  { name: 'a change already sent', s: sale({ changeSent: true }), step: { kind: 'refuse', text: CHANGE_ALREADY_SENT } },
  { name: 'while the document prints', s: sale({ processing: true }), step: { kind: 'refuse', text: EMITTING } },
  { name: 'a card charge on the sale', s: sale({ payments: [{}, { terminalChargeId: 'c-1' }] }), step: { kind: 'refuse', text: CARD_CHARGES_FIRST } },
])('clearing: $name', ({ s, step }) => {
  expect(clearSaleStep(s)).toEqual(step);
});

test.each([
  { name: 'a charged card with its reference', payment: { terminalChargeId: 'c-1', referenceNumber: '0042' }, sent: false, kind: 'void' },
  { name: 'a charged card without a reference', payment: { terminalChargeId: 'c-1' }, sent: false, kind: 'void' },
  { name: 'cash', payment: {}, sent: false, kind: 'remove' },
  { name: 'anything after a change sent', payment: { terminalChargeId: 'c-1' }, sent: true, kind: 'refuse' },
])('removing $name: $kind', ({ payment, sent, kind }) => {
  expect(removePaymentStep(payment, sent).kind).toBe(kind);
});
