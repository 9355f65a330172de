// What the return branch of the checkout works from: the sold ticket being returned, as the
// sales screen read it when the return started (or rebuilt it from the local copy after a
// reload). One schema for the sales screen and the returns pages.
import { z } from 'zod';

const money = z.number().finite();

/** The card terminal a method of the sold ticket went through. */
export const cardPointSchema = z.object({
  cardType: z.string().nullable(),
  posTerminalCode: z.string().nullable(),
});

export const returnContextSchema = z.object({
  ticketId: z.string(),
  /** The sale's ticket number, else the number the cashier typed. */
  ticketNumber: z.union([z.number(), z.string()]),
  /** From the local copy of the sale, or null. */
  provisionalNumber: z.string().nullable(),
  /** The sale still waits in this till's upload queue. */
  isPending: z.boolean(),
  /** Document type, a hyphen and the number ("V-12345678"), or null. */
  customerRif: z.string().nullable(),
  customerName: z.string().nullable(),
  /** The sale's fiscal document number; null for a contingency invoice. */
  affectedInvoiceNumber: z.string().nullable(),
  /** The fiscal document date, else the sale's creation time, or null. */
  affectedInvoiceDate: z.string().nullable(),
  /** The sale's price rate, else its exchange rate, else null. */
  originalExchangeRate: money.nullable(),
  originalIgtfUsd: money,
  /** The stored bolivars, else dollars × rate. */
  originalIgtfBs: money,
  originalBaseIgtfBs: money.nullable(),
  originalIgtfRate: money,
  /** Exempt + taxable + VAT bolivars of the sale. */
  originalMercanciaBs: money,
  /** Total minus IGTF, 4 decimals. */
  originalNetUsd: money,
  /** Lot id per sale item. */
  lotsByItemId: z.record(z.string(), z.string().nullable()).nullable(),
  /** Quantity sold per sale item. */
  soldByItemId: z.record(z.string(), money),
  /** Distinct methods of the sale's payments. */
  originalPaymentMethods: z.array(z.string()),
  /** Per method that went through a card terminal. */
  puntoDelOriginal: z.record(z.string(), cardPointSchema),
  /** Dollars paid on credit, 4 decimals. */
  originalCreditUsd: money,
});

export type CardPoint = z.infer<typeof cardPointSchema>;
export type ReturnContext = z.infer<typeof returnContextSchema>;
