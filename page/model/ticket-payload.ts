// The sale and the return as the till queues and uploads them (`SaleTicketPayload`,
// `ReturnTicketPayload`), and the documents emitted for a sale. camelCase keys; an
// optional key is left out, never written as null (null is refused where it must be absent).
// Keys the schema does not name are dropped on parse, so a newer writer's extra key never
// makes a stored sale unreadable. Pure: no SQL, no screens.
import { z } from 'zod';

const text = z.string();
const amount = z.number().finite();

/** A document emitted for a sale: a fiscal invoice, a non-fiscal receipt or a contingency invoice. */
export const emittedDocumentSchema = z.object({
  methodKey: text,
  documentType: text,
  documentNumber: text.optional(),
  emittedAt: text,
  /** "emitted"; a "failed" entry never counts as an issued document. */
  status: text,
  machineSerial: text.optional(),
  controlNumber: text.optional(),
  rawResponse: z.unknown().optional(),
});

export const ticketItemSchema = z.object({
  productId: text,
  quantity: amount,
  discountPercent: amount.optional(),
  prescriptionItemId: text.optional(),
  authorizedByUserId: text.optional(),
  promotionId: text.optional(),
  promotionIds: z.array(text).optional(),
  manualDiscountPct: amount.optional(),
  discountAuthorizedByUserId: text.optional(),
  discountAuthorizedByName: text.optional(),
  discountReason: text.optional(),
  quantityAuthorizedByUserId: text.optional(),
  quantityReason: text.optional(),
  dailyDose: amount.optional(),
});

export const ticketPaymentSchema = z.object({
  paymentMethod: text,
  /** Dollars, rounded to 4 decimals. */
  amountUsd: amount,
  /** This payment's share of the bolivar total. */
  amountBs: amount,
  cardType: text.optional(),
  posTerminalCode: text.optional(),
  referenceNumber: text.optional(),
  batchNumber: text.optional(),
  cardLast4: text.optional(),
  paymentValidationId: text.optional(),
});

/** What the till keeps to show and reprint a sale without the back end; never uploaded. */
export const ticketLocalDetailSchema = z.object({
  items: z.array(
    z.object({
      productId: text,
      productSku: text,
      productName: text,
      unitPriceUsd: amount,
      vatRate: amount,
      /** × 100, 4 decimals, 0 when none. */
      discountPercent: amount,
      quantity: amount,
      requiresRx: z.boolean(),
      prescriptionItemId: text.nullable(),
    }),
  ),
  payments: z.array(
    z.object({
      paymentMethod: text,
      amountUsd: amount,
      amountBs: amount,
      cardType: text.optional(),
      posTerminalCode: text.optional(),
    }),
  ),
  /** null for the walk-in customer. */
  customer: z.object({ documentType: text, documentNumber: text, fullName: text }).nullable(),
  igtfAmountUsd: amount,
  totalUsd: amount,
});

export const saleTicketPayloadSchema = z.object({
  clientUuid: text.min(1),
  cashierUserId: text,
  cashSessionId: text,
  terminalId: text,
  branchId: text,
  customerId: text.optional(),
  exchangeRateUsdBs: amount,
  priceRateUsdBs: amount.optional(),
  exchangeRateDate: text.optional(),
  exchangeRateProvisional: z.literal(true).optional(),
  subtotalExemptBs: amount,
  subtotalTaxableBs: amount,
  vatAmountBs: amount,
  igtfBaseBs: amount.optional(),
  igtfRate: amount,
  /** Taxable base per VAT rate, keyed by the rate. */
  taxableBaseByRateBs: z.record(text, amount).optional(),
  provisionalNumber: text,
  clientCreatedAt: text,
  items: z.array(ticketItemSchema),
  payments: z.array(ticketPaymentSchema),
  changeUsdGiven: amount.optional(),
  changeRestMethod: text.optional(),
  changeBs: amount.optional(),
  redondeoBs: amount.optional(),
  changeRestReference: text.optional(),
  changeValidationId: text.optional(),
  changeRoundingBs: amount.optional(),
  emittedDocuments: z.array(emittedDocumentSchema).optional(),
  quoteId: text.optional(),
  quoteNumber: text.optional(),
  reservationId: text.optional(),
  localDetail: ticketLocalDetailSchema,
});

/** A number the back end may send as text: 0 when it is neither. */
const lenientNumber = z.preprocess((v) => {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
}, z.number());

/** The back end's answer to a posted sale; keys it adds beyond these are kept. */
export const postedSaleTicketSchema = z
  .object({
    id: z.union([text.min(1), z.number()]).transform(String),
    ticketNumber: z.union([z.number(), text]).nullable().default(null),
    totalUsd: lenientNumber,
    changeUsd: lenientNumber,
    igtfAmountUsd: lenientNumber,
    vatAmountUsd: lenientNumber,
    status: text.default('finalized'),
    type: text.default('sale'),
    createdAt: text.optional(),
  })
  .passthrough();

/**
 * What registering a sale answers: posted with the back end's ticket, or kept on the till.
 * `enSegundoPlano`: the back end may already hold it; `rechazadaPor`: it refused a sale
 * whose document had already printed.
 */
export type RegisterSaleResult =
  | { online: true; ticket: PostedSaleTicket }
  | { online: false; clientUuid: string; enSegundoPlano?: boolean; rechazadaPor?: string };

/** The credit note printed for a return. */
export const emittedNoteSchema = z.object({
  documentNumber: text,
  emittedAt: text,
  exemptBs: amount,
  taxableBaseBs: amount,
  vatBs: amount,
  taxableBaseByRateBs: z.record(text, amount).optional(),
  igtfBaseBs: amount.optional(),
  rawResponse: z.unknown().optional(),
});

export const returnRefundSchema = z.object({
  paymentMethod: text,
  amountUsd: amount,
  amountBs: amount.optional(),
  posTerminalCode: text.optional(),
  cardType: text.optional(),
  referenceNumber: text.optional(),
  paymentValidationId: text.optional(),
});

export const returnTicketPayloadSchema = z
  .object({
    clientUuid: text.min(1),
    cashierUserId: text,
    /** The sale returned: its server id, or its client UUID while the sale is still queued. */
    referenceTicketId: text.optional(),
    referenceClientUuid: text.optional(),
    cashSessionId: text,
    terminalId: text,
    branchId: text,
    exchangeRateUsdBs: amount,
    clientCreatedAt: text,
    items: z.array(
      z.object({
        /** Absent when the sale item's id is a local one (containing "::"). */
        saleTicketItemId: text.optional(),
        productId: text,
        quantity: amount,
      }),
    ),
    refunds: z.array(returnRefundSchema),
    emittedNote: emittedNoteSchema.optional(),
    reason: text,
    restock: z.boolean(),
    /** Kept on the till, never sent to the back end. */
    storeCreditCustomerId: text.nullable(),
  })
  .refine((p) => p.referenceTicketId !== undefined || p.referenceClientUuid !== undefined, {
    message: 'a return names the sale it returns (referenceTicketId or referenceClientUuid)',
    path: ['referenceTicketId'],
  });

export type EmittedDocument = z.infer<typeof emittedDocumentSchema>;
export type TicketItem = z.infer<typeof ticketItemSchema>;
export type TicketPayment = z.infer<typeof ticketPaymentSchema>;
export type TicketLocalDetail = z.infer<typeof ticketLocalDetailSchema>;
export type SaleTicketPayload = z.infer<typeof saleTicketPayloadSchema>;
export type PostedSaleTicket = z.infer<typeof postedSaleTicketSchema>;
export type EmittedNote = z.infer<typeof emittedNoteSchema>;
export type ReturnRefund = z.infer<typeof returnRefundSchema>;
export type ReturnTicketPayload = z.infer<typeof returnTicketPayloadSchema>;

/** `EmissionOutcome`: what emitting a sale's document left (null until a document is recorded). */
export interface EmissionOutcome {
  emittedDocuments: EmittedDocument[];
  primaryDocumentNumber: string | null;
  primaryMethodKey: string | null;
  primaryPort: string | null;
  failures: { label: string; message: string; methodKey: string; incierto?: true }[];
}

/**
 * Where SQL reaches inside a stored payload: the one table of JSON paths, beside the
 * schema they point into, so a renamed key is renamed once.
 */
export const PAYLOAD_PATHS = {
  id: '$.id',
  clientUuid: '$.clientUuid',
  customerId: '$.customerId',
  customerRef: '$.customer.id',
  items: '$.items',
  payments: '$.payments',
  refunds: '$.refunds',
  emittedDocuments: '$.emittedDocuments',
  emittedNoteNumber: '$.emittedNote.documentNumber',
  fiscalDocumentNumber: '$.fiscalDocumentNumber',
  exchangeRateUsdBs: '$.exchangeRateUsdBs',
  changeBs: '$.changeBs',
  changeRestMethod: '$.changeRestMethod',
  changeUsdGiven: '$.changeUsdGiven',
  // The reprint authorisation inside an emission snapshot (`sale_payload_json`).
  reimpresion: '$.reimpresion',
  reimpresionComo: '$.reimpresion.como',
  // Inside one element of items, payments or refunds (or a queued cash operation).
  productId: '$.productId',
  quantity: '$.quantity',
  prescriptionItemId: '$.prescriptionItemId',
  paymentMethod: '$.paymentMethod',
  amountUsd: '$.amountUsd',
} as const;
