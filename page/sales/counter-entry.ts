// How products and customers enter a sale at the counter, for the sales screen and the test
// host's cart: the search text and its catalogue search, the line promotions, product entry,
// the prescriptions, the scanner and the search box's props.
import { createElement, Fragment, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useBarcodeScanner } from '../kit/scanner/use-barcode-scanner';
import type { ChangeComposer } from '../payments/change-plan';
import type { CheckoutChange } from './checkout-payload';
import { useCatalogBrowse, usePotenciados } from './counter-queries';
import type { CartProduct } from './cart-product';
import { createScanBook, scanOffers } from './counter-scan';
import { useCustomerPrefetch } from './customer-prefetch';
import { reportLostSale } from './lost-sales';
import type { OmnibarProps } from './omnibar';
import type { Cart } from './use-cart';
import { useLinePromotions } from './use-line-promotions';
import { usePrescriptionsAtCounter } from './use-prescriptions-at-counter';
import { useProductEntry, type ProductEntryOptions } from './use-product-entry';

/**
 * The search text drives the catalogue search a moment after typing stops. Only the settled
 * text is the screen's state: a key re-renders the search box, not the whole screen, which
 * in the till's window took longer than a scanner's gap between two keys.
 */
function useSettledText(ms: number): [string, (text: string) => void] {
  const [value, setValue] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const settle = useCallback((text: string) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setValue(text), ms);
  }, [ms]);
  return [value, settle];
}

/** What product entry needs, with `rate` the governing rate. */
export interface CounterEntryOptions
  extends Pick<ProductEntryOptions, 'cart' | 'branchId' | 'branchName' | 'terminalId' | 'cashSessionId' | 'cashierId' | 'rate'> {
  online: boolean;
  focusSearch: () => void;
  /** F8 in the search box. */
  onSuspend: () => void;
  /** A parked sale picked in the search box; without it the cart loads it as it is. */
  onPickTicket?: (id: string) => void;
  /** A document picked in the search box: a known customer, or one found nowhere. */
  attachCustomer: (doc: string) => void;
  attachNewCustomer: (doc: string) => void;
  /** The search box waits while a form of the header (the customer's registration) is open. */
  searchDisabled?: boolean;
}

export function useCounterEntry(o: CounterEntryOptions) {
  const { cart, branchId, terminalId, cashSessionId, cashierId } = o;
  const returning = cart.returnMode.active;
  const [search, setText] = useSettledText(250);
  const browse = useCatalogBrowse(search.trim().length >= 2 ? search.trim() : '', branchId);
  const potenciados = usePotenciados(branchId).data;
  useCustomerPrefetch(search, cart);

  const scanBook = useMemo(createScanBook, []);
  const settlePromotion = useLinePromotions(cart.lines, branchId, returning, (u) =>
    cart.setLinePromo(u.productId, u.fraction, u.promotionId, u.promotionIds, u.promoName, u.freeUnits),
  (productId, priceUsd, quantity) => {
    const scan = scanBook.of(productId, branchId);
    return scan ? scanOffers(scan, priceUsd, quantity) : null;
  });
  const repick = useRef<ReturnType<typeof useProductEntry>['handlePickProduct'] | null>(null);
  const prescriptions = usePrescriptionsAtCounter({
    cart, focusSearch: o.focusSearch, pickAgain: (id, product, options) => void repick.current?.(id, product, options),
  });
  const pieces = useProductEntry({
    cart, branchId, branchName: o.branchName, terminalId, cashSessionId, cashierId, rate: o.rate, searchResults: browse.products,
    scanBook, onScannedUnit: (id) => { const line = cart.lineOf(id); if (line) settlePromotion(line); },
    focusSearch: o.focusSearch, onPrescriptionChoice: prescriptions.onPrescriptionChoice, onPrescription: prescriptions.onPrescription,
  });
  repick.current = pieces.handlePickProduct;
  const entry = {
    ...pieces,
    dialogs: createElement(Fragment, null, pieces.dialogs, prescriptions.dialogs),
    scannerBlocked: pieces.scannerBlocked || prescriptions.blocking,
  };
  useBarcodeScanner({ onScan: (code) => void entry.handleScannedCode(code), enabled: !returning && !entry.scannerBlocked });

  // The search box's handlers stay the same functions from render to render (each calls the
  // latest options), so a scan, which changes the cart and not the box, does not draw it again.
  const latest = useRef({ o, entry });
  latest.current = { o, entry };
  const handlers = useMemo(() => ({
    onSuspendShortcut: () => latest.current.o.onSuspend(),
    onPickProduct: (id: string) => void latest.current.entry.handlePickProduct(id),
    onPickCustomer: (doc: string) => latest.current.o.attachCustomer(doc),
    onPickNewCustomer: (doc: string) => latest.current.o.attachNewCustomer(doc),
    onPickTicket: (id: string) => {
      const { o: now } = latest.current;
      if (now.onPickTicket) now.onPickTicket(id);
      else now.cart.recover(id);
    },
    onSellAnyway: (p: CartProduct) => latest.current.entry.sellAnyway(p),
    onRecordLostSale: (p: CartProduct, quantity: number) => {
      const { o: now } = latest.current;
      reportLostSale({
        branchId: now.branchId, productId: p.id, productName: p.name, requestedQuantity: quantity, availableQuantity: 0, unitPriceUsd: p.price,
        terminalId: now.terminalId, cashSessionId: now.cashSessionId, userId: now.cashierId, customerId: now.cart.customer?.id ?? null,
      });
    },
  }), []);

  const omnibar: OmnibarProps = {
    disabled: returning || o.searchDisabled === true,
    label: returning ? 'Bloqueado (En proceso de devolución)' : 'Omnibar (F4) — Venta Activa',
    placeholder: returning ? 'Modo devolución' : 'Producto, cédula o #ticket…',
    multiplier: cart.multiplier,
    setMultiplier: cart.setMultiplier,
    clearMultiplier: cart.clearMultiplier,
    suspendedTickets: cart.suspendedTickets,
    catalog: browse.products,
    customers: cart.customerDb,
    exchangeRate: cart.totals.tasaDePrecios ?? o.rate,
    branchId,
    searching: browse.isSearching,
    offline: !o.online,
    potenciados,
    onTextChange: setText,
    ...handlers,
  };
  return { entry, omnibar, potenciados, search, openPrescriptionCapture: prescriptions.openCapture };
}

/** The change the composer planned, as the checkout posts it and hands it out. */
export function checkoutChangeOf(
  composer: Pick<ChangeComposer, 'plan' | 'restMethod' | 'restReference' | 'usdBills'> & { elegidos: readonly string[] },
): CheckoutChange & { restBsExact: number; restUsd: number } {
  return {
    changeUsd: composer.plan.changeUsd, usdGiven: composer.plan.usdGiven, restMethod: composer.restMethod, owedBs: composer.plan.owedBs,
    roundingBs: composer.plan.roundingBs, restReference: composer.restReference,
    denominaciones: Object.entries(composer.usdBills).flatMap(([d, n]) => Array.from({ length: n }, () => Number(d))),
    chosenBillIds: composer.elegidos, restBsExact: composer.plan.bsRemainderExact, restUsd: composer.plan.restUsd,
  };
}

/** The names the payment panel asks to scan first: lines with units still to scan. */
export const namesToScan = (cart: Cart): string[] => cart.linesToScan.map((l) => l.name);
