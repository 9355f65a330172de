// The sale and return payloads: every key of their tables accepted, the required ones
// enforced, and null refused where a key must be absent.
import { describe, expect, test } from 'vitest';
import { minimalReturn as minimalReturnOf, minimalSale as minimalSaleOf } from './testing/ticket-payloads';
import { returnTicketPayloadSchema, saleTicketPayloadSchema } from './ticket-payload';

const minimalSale = minimalSaleOf();

const fullSale = {
  ...minimalSale,
  customerId: 'c-1',
  priceRateUsdBs: 36.4,
  exchangeRateDate: '2026-12-17',
  exchangeRateProvisional: true,
  igtfBaseBs: 36.5,
  taxableBaseByRateBs: { '0.16': 100 },
  items: [
    {
      productId: 'p-1', quantity: 2, discountPercent: 10, prescriptionItemId: 'rx-1', authorizedByUserId: 'u-sup',
      promotionId: 'pr-1', promotionIds: ['pr-1'], manualDiscountPct: 5, discountAuthorizedByUserId: 'u-sup',
      discountAuthorizedByName: 'Supervisor Uno', discountReason: 'cliente frecuente', quantityAuthorizedByUserId: 'u-sup',
      quantityReason: 'stock por llegar', dailyDose: 1.5,
    },
  ],
  payments: [
    {
      paymentMethod: 'TARJETA_1', amountUsd: 3.1781, amountBs: 116, cardType: 'debito', posTerminalCode: 'POS-1',
      referenceNumber: '000123', batchNumber: '7', cardLast4: '4242', paymentValidationId: 'v-1',
    },
  ],
  changeUsdGiven: 1,
  changeRestMethod: 'EFECTIVO_BS',
  changeBs: 10,
  redondeoBs: 0.01,
  changeRestReference: 'ref-9',
  changeValidationId: 'v-2',
  changeRoundingBs: 0.01,
  emittedDocuments: [
    { methodKey: 'hka_fiscal', documentType: 'hka_fiscal', documentNumber: '101', emittedAt: '2026-12-17T14:00:05.000Z', status: 'emitted' },
    {
      methodKey: 'hka_fiscal', documentType: 'factura_contingencia', documentNumber: 'A-00000123',
      emittedAt: '2026-12-17T14:00:06.000Z', status: 'emitted', controlNumber: '00-123', rawResponse: { ok: true },
    },
  ],
  quoteId: 'q-1',
  quoteNumber: 'COT-9',
  reservationId: 'r-1',
  localDetail: {
    ...minimalSale.localDetail,
    payments: [{ paymentMethod: 'TARJETA_1', amountUsd: 3.1781, amountBs: 116, cardType: 'debito', posTerminalCode: 'POS-1' }],
    customer: { documentType: 'V', documentNumber: '12345678', fullName: 'Ana Pérez' },
  },
};

const minimalReturn = minimalReturnOf();

const fullReturn = {
  ...minimalReturn,
  referenceTicketId: undefined,
  referenceClientUuid: '6f1c2a9e-2b7d-4c1e-9a55-0d1f0b7c1a11',
  items: [{ saleTicketItemId: 'ti-1', productId: 'p-1', quantity: 1 }],
  refunds: [
    { paymentMethod: 'TARJETA_1', amountUsd: 1.589, amountBs: 58, posTerminalCode: 'POS-1', cardType: 'debito', referenceNumber: '77', paymentValidationId: 'v-3' },
  ],
  emittedNote: {
    documentNumber: '55', emittedAt: '2026-12-17T15:00:01.000Z', exemptBs: 0, taxableBaseBs: 50, vatBs: 8,
    taxableBaseByRateBs: { '0.16': 50 }, igtfBaseBs: 0, rawResponse: 'OK',
  },
  restock: true,
  storeCreditCustomerId: 'c-1',
};
delete (fullReturn as Partial<typeof fullReturn>).referenceTicketId;

const without = <T extends object>(o: T, key: string): object => Object.fromEntries(Object.entries(o).filter(([k]) => k !== key));

describe('saleTicketPayloadSchema', () => {
  test.each([
    { name: 'every key of the table', payload: fullSale },
    { name: 'only the required keys', payload: minimalSale },
  ])('accepts a sale with $name, keeping each key as written', ({ payload }) => {
    expect(saleTicketPayloadSchema.parse(payload)).toEqual(payload);
  });

  test.each([
    { name: 'no clientUuid', payload: without(minimalSale, 'clientUuid') },
    { name: 'a payment without amountUsd', payload: { ...minimalSale, payments: [{ paymentMethod: 'EFECTIVO_BS', amountBs: 116 }] } },
    { name: 'null for an absent customerId', payload: { ...minimalSale, customerId: null } },
    { name: 'null for absent emittedDocuments', payload: { ...minimalSale, emittedDocuments: null } },
    { name: 'null in an item key left out', payload: { ...minimalSale, items: [{ productId: 'p-1', quantity: 2, discountPercent: null }] } },
    { name: 'no localDetail', payload: without(minimalSale, 'localDetail') },
    { name: 'a provisional mark that is false', payload: { ...minimalSale, exchangeRateProvisional: false } },
    { name: 'a total that is text', payload: { ...minimalSale, vatAmountBs: '16' } },
  ])('refuses a sale with $name', ({ payload }) => {
    expect(saleTicketPayloadSchema.safeParse(payload).success).toBe(false);
  });
});

describe('returnTicketPayloadSchema', () => {
  test.each([
    { name: 'every key of the table', payload: fullReturn },
    { name: 'only the required keys', payload: minimalReturn },
  ])('accepts a return with $name', ({ payload }) => {
    expect(returnTicketPayloadSchema.parse(payload)).toEqual(payload);
  });

  test.each([
    { name: 'no clientUuid', payload: without(minimalReturn, 'clientUuid') },
    { name: 'a refund without amountUsd', payload: { ...minimalReturn, refunds: [{ paymentMethod: 'EFECTIVO_BS' }] } },
    { name: 'null for an absent emittedNote', payload: { ...minimalReturn, emittedNote: null } },
    { name: 'null for an absent saleTicketItemId', payload: { ...minimalReturn, items: [{ saleTicketItemId: null, productId: 'p-1', quantity: 1 }] } },
    { name: 'no sale named', payload: without(minimalReturn, 'referenceTicketId') },
    { name: 'no restock choice', payload: without(minimalReturn, 'restock') },
  ])('refuses a return with $name', ({ payload }) => {
    expect(returnTicketPayloadSchema.safeParse(payload).success).toBe(false);
  });
});
