// The cart kept in browser storage across reloads: lines, customer, payments, return
// mode and stock overrides. Parked sales and the caches live elsewhere.
import { z } from 'zod';
import { initialCartState, type CartState } from './cart-state';
import { saleIdentitySchema } from './sale-identity';

export const CART_STORAGE_KEY = 'brindmoor:pos-state';
export const CART_SCHEMA_VERSION = 2;

// The lines and payments are the cart's own writing; the shape is checked, the records trusted.
const storedSchema = z.object({
  schemaVersion: z.literal(CART_SCHEMA_VERSION),
  state: z.object({
    lines: z.array(z.looseObject({ productId: z.string(), quantity: z.number() })).optional(),
    customer: z.looseObject({ doc: z.string() }).nullable().optional(),
    payments: z.array(z.looseObject({ id: z.number(), amountUSD: z.number() })).optional(),
    returnMode: z.object({ active: z.boolean(), invoiceId: z.string().nullable() }).optional(),
    stockOverrides: z.record(z.string(), z.object({ authorizedByUserId: z.string(), reason: z.string(), at: z.string() })).optional(),
    // The sale's identity rides with its cart: a till restarted between the print and the
    // post must find the same UUID (and so the printed document) at the next checkout.
    identidad: saleIdentitySchema.nullable().optional().catch(null),
  }),
});

/** The stored cart laid over a fresh state; anything unreadable or of another version gives the fresh state. */
export function readStoredCart(text: string | null): CartState {
  if (!text) return initialCartState;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return initialCartState;
  }
  const stored = storedSchema.safeParse(parsed);
  if (!stored.success) return initialCartState;
  const s = stored.data.state;
  return {
    ...initialCartState,
    ...(s.lines ? { lines: s.lines as unknown as CartState['lines'] } : {}),
    ...(s.customer !== undefined ? { customer: s.customer as unknown as CartState['customer'] } : {}),
    ...(s.payments ? { payments: s.payments as unknown as CartState['payments'] } : {}),
    ...(s.returnMode ? { returnMode: s.returnMode } : {}),
    ...(s.stockOverrides ? { stockOverrides: s.stockOverrides } : {}),
    ...(s.identidad ? { saleIdentity: s.identidad } : {}),
  };
}

export function storedCartText(state: CartState): string {
  const { lines, customer, payments, returnMode, stockOverrides, saleIdentity: identidad } = state;
  return JSON.stringify({ schemaVersion: CART_SCHEMA_VERSION, state: { lines, customer, payments, returnMode, stockOverrides, identidad } });
}
