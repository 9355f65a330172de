// As the cashier types a document, the customer is looked up (till, then back end) and put
// in the cart's customer cache, so the search box offers a known customer as such.
import { useEffect, useRef } from 'react';
import { documentText, parseDocument } from './customer-document';
import { findCustomerByDocument, type CartCustomer } from './customers-at-counter';

/** The document of a settled search text ("v-12.345.678" → "V-12345678"), or null. */
export function prefetchDocumentOf(search: string): string | null {
  const doc = parseDocument(search.replace(/[\s.]/g, '').toUpperCase());
  return doc ? documentText(doc) : null;
}

export function useCustomerPrefetch(
  search: string,
  cart: { customerDb: Readonly<Record<string, CartCustomer>>; cacheCustomers: (list: readonly CartCustomer[]) => void },
): void {
  const cartRef = useRef(cart);
  cartRef.current = cart;
  const doc = prefetchDocumentOf(search);
  useEffect(() => {
    if (!doc || cartRef.current.customerDb[doc]) return;
    // A newer text cancels this answer.
    let current = true;
    void findCustomerByDocument(doc).then((customer) => {
      if (current && customer) cartRef.current.cacheCustomers([customer]);
    });
    return () => {
      current = false;
    };
  }, [doc]);
}
