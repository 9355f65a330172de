// The quote loaded at the sales screen: the hand-over from «Cargar cotización» (its products
// become lines to scan with a locked target), the quoted prices kept as manual discounts
// while the quote is in force, its keeping in browser storage across reloads, and what goes
// out with the sale.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { findLocalProductsByIds } from '../local-db/catalogue';
import {
  isQuoteExpired, quoteAlreadyUsedMessage, quotedDiscountFraction, quotedPriceReason, quoteExpiredMessage,
} from '../model/quotes';
import { toCartProduct, type CartProduct } from './cart-product';
import { showAttachNotice } from './customer-attach';
import { ensureCustomer } from './customers-at-counter';
import { deserializeQuotedPricing, serializeQuotedPricing, type QuotedPricing, type SerializedQuotedPricing } from './parked-sales';
import { quoteFieldsForSale, quotedPricingOf } from './quote-records';
import { registerQuoteLoader, type LoadableQuote } from './quotes';
import type { Cart } from './use-cart';

export const QUOTE_STORAGE_KEY = 'velto.pos.cotizacionEnCurso';

type Pick = (productId: string, fallback?: CartProduct | null, options?: { quantity?: number; targetLocked?: boolean }) => Promise<CartProduct | undefined>;

export interface QuoteAtCounterOptions {
  cart: Cart;
  branchId: string | null;
  pick: Pick;
}

function readStored(): QuotedPricing | null {
  try {
    const raw = localStorage.getItem(QUOTE_STORAGE_KEY);
    return raw ? deserializeQuotedPricing(JSON.parse(raw) as SerializedQuotedPricing) : null;
  } catch {
    return null;
  }
}

const inForce = (q: QuotedPricing | null): q is QuotedPricing => q !== null && !q.expired && !q.usadaEn;

export function useQuoteAtCounter({ cart, branchId, pick }: QuoteAtCounterOptions) {
  const latest = useRef({ cart, branchId, pick });
  latest.current = { cart, branchId, pick };
  const [pricing, setPricingState] = useState<QuotedPricing | null>(null);
  const pricingRef = useRef<QuotedPricing | null>(null);
  const setPricing = useCallback((next: QuotedPricing | null) => {
    pricingRef.current = next;
    setPricingState(next);
  }, []);

  // Opening with lines in the cart: the stored quote is current again, judged again today.
  useEffect(() => {
    const { cart: c } = latest.current;
    if (c.lines.length === 0) {
      localStorage.removeItem(QUOTE_STORAGE_KEY);
      return;
    }
    const stored = readStored();
    if (!stored) return;
    if (stored.expired && stored.quoteNumber) {
      // Its day ended while it was kept: the lines go back to list price.
      const reason = quotedPriceReason(stored.quoteNumber);
      for (const line of c.lines) if (line.discountReason === reason) c.clearManualDiscount(line.productId);
      toast.warning(quoteExpiredMessage(stored.quoteNumber), { duration: 10_000 });
    }
    setPricing(stored);
    // Only on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Kept in storage whenever it changes (as text).
  const serialized = useMemo(() => (pricing ? JSON.stringify(serializeQuotedPricing(pricing)) : null), [pricing]);
  useEffect(() => {
    if (serialized) localStorage.setItem(QUOTE_STORAGE_KEY, serialized);
    else localStorage.removeItem(QUOTE_STORAGE_KEY);
  }, [serialized]);

  // The quoted price on every quoted line without a manual discount of its own.
  useEffect(() => {
    const quote = pricingRef.current;
    if (!inForce(quote)) return;
    const reason = quotedPriceReason(quote.quoteNumber);
    for (const line of cart.lines) {
      if (line.manualDiscount !== undefined && line.manualDiscount > 0) continue;
      const quoted = quote.byProduct.get(line.productId);
      if (!quoted) continue;
      const fraction = quotedDiscountFraction({
        currentUnitPriceUsd: line.unitPrice, quotedUnitPriceUsd: quoted.unitPriceUsd,
        quotedDiscountPercent: quoted.discountPercent, expired: quote.expired,
      });
      if (!(fraction > 0)) continue;
      cart.setManualDiscount(fraction, {
        productId: line.productId, authorizedByUserId: quote.authorizedByUserId, authorizedByName: quote.authorizedByName, reason,
      });
      toast.info(`${line.name}: se aplicó el precio de ${quote.quoteNumber ?? ''}.`, { id: `cot-${line.productId}` });
    }
  }, [cart, cart.lines, pricing]);

  const load = useCallback(async (quote: LoadableQuote) => {
    const { cart: c, branchId: branch, pick: pickProduct } = latest.current;
    const number = quote.quoteNumber ?? quote.provisionalNumber ?? '';
    if (quote.recipientDoc) {
      try {
        const customer = await ensureCustomer(quote.recipientDoc, quote.recipientName);
        if (customer) {
          c.attachCustomer(customer);
          if (customer.reactivado) showAttachNotice({ level: 'info', text: 'Este cliente estaba desactivado: se reactivó.', durationMs: 6000 });
        }
      } catch (error) {
        console.warn('[cotizaciones] cliente de la cotización no asociado:', error instanceof Error ? error.message : error);
      }
    }
    const expired = isQuoteExpired(quote.validUntil);
    const used = quote.usadaEn;
    const ids = [...new Set(quote.items.map((i) => i.productId).filter((id): id is string => !!id))];
    const rows = await findLocalProductsByIds(ids, branch).catch(() => []);
    const products = new Map(rows.map((row) => [row.id, toCartProduct(row)]));
    const gated: string[] = [];
    const loadable: { product: CartProduct; quantity: number }[] = [];
    for (const item of quote.items) {
      if (!item.productId) continue;
      const product = products.get(item.productId);
      if (!product || product.requiresRx || product.isControlled || product.isAntibiotic) {
        gated.push(product?.name || item.description);
        continue;
      }
      loadable.push({ product, quantity: Math.max(1, Math.round(item.quantity)) });
    }
    setPricing(quotedPricingOf(quote, used, expired));
    let counted = 0;
    for (const { product, quantity } of loadable) {
      if (await pickProduct(product.id, product, { quantity, targetLocked: true })) counted += 1;
    }
    if (counted > 0) toast.success(`Cotización ${number} cargada · ${counted} producto(s) por escanear.`, { duration: 6_000 });
    if (gated.length > 0) {
      const tail = expired || used ? 'Entra a precio de lista.' : `Se le aplica igual el precio de ${number} al entrar al ticket.`;
      toast.warning(`Agréguelo a mano, va bajo récipe: ${gated.join(', ')}. ${tail}`, { duration: 14_000 });
    }
    if (counted === 0 && gated.length === 0) toast.error('Ningún producto de la cotización se pudo cargar.');
    if (used) toast.warning(quoteAlreadyUsedMessage(used), { duration: 12_000 });
    else if (expired) toast.warning(quoteExpiredMessage(number), { duration: 10_000 });
  }, [setPricing]);

  useEffect(() => {
    registerQuoteLoader((quote) => void load(quote));
    return () => registerQuoteLoader(null);
  }, [load]);

  const forget = useCallback(() => setPricing(null), [setPricing]);

  /** The quote's id and number for the sale being charged, or null. */
  const saleQuote = useMemo(() => {
    const fields = quoteFieldsForSale(pricing, cart.lines);
    return fields ? { id: fields.quoteId, number: fields.quoteNumber ?? '' } : null;
  }, [pricing, cart.lines]);


  return {
    pricing, saleQuote, forget,
    /** For parking: the quote goes with the parked sale and comes back with it. */
    current: () => pricingRef.current,
    restore: (q: QuotedPricing | null) => setPricing(q),
  };
}
