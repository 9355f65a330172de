// Product entry for the sales screen: a pick from the search box or the catalogue, a
// scanned code, quantity edits of cart lines, the offline sale beyond recorded stock,
// the forced quantity of a scan-required line and the supervised removal of a line.
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { AuthorizationDialogFor } from '../shell/authorization-dialog';
import { isCurrentlyOnline } from '../sync/connectivity';
import type { CartProduct } from './cart-product';
import { applyPricingToProduct } from './counter-prices';
import { counterPickReads, readCounterScan, type CounterScan, type ScanBook } from './counter-scan';
import { omitPrescriptions } from './counter-flags';
import {
  ForcedQuantityDialog, ScannedProductDialog, StockOverrideDialog, type PendingForcedQuantity, type PendingStockOverride,
} from './entry-dialogs';
import { Dormant } from './dormant';
import { reportLostSale } from './lost-sales';
import {
  addedText, cappedText, forcedQuantityText, incrementCappedText, LINE_REMOVED, noPriceText, noRoomText, overrideGrantedText,
  PICK_FAILED, prescriptionIsLimit, PRODUCT_UNAVAILABLE, recipeGateText, SCAN_FAILED, scanBeyondCapText, scanToastText,
  soldOutText, typedCappedText, unknownCodeText,
} from './product-entry';
import { toastScanAfterPaint } from './scan-toast';
import type { Cart } from './use-cart';

export type OverrideRetry =
  | { kind: 'pick'; quantity: number; scanned: boolean }
  | { kind: 'scan' }
  | { kind: 'qty'; quantity: number }
  | { kind: 'none' };

export interface PickOptions {
  quantity?: number;
  scanned?: boolean;
  targetLocked?: boolean;
  confirmedRecipe?: boolean;
  withRecipe?: boolean;
  /** Units reserved for this customer: they count as stock for this line from now on. */
  apartadas?: number;
  reservationId?: string;
  /** The scan that found the product: its local price, lots and promotions stand in for reading them again. */
  scan?: CounterScan | null;
}

/** What a reservation's pick carries through the prescription dialogs to the line. */
export type ReservedPick = Pick<PickOptions, 'apartadas' | 'reservationId'>;

export interface ProductEntryOptions {
  cart: Cart;
  branchId: string | null;
  branchName: string | null;
  terminalId: string | null;
  cashSessionId: string | null;
  cashierId: string | null;
  rate: number | null;
  /** The products of the current catalogue search. */
  searchResults: readonly CartProduct[];
  checkoutRunning?: boolean;
  focusSearch?: () => void;
  /** A prescription product: the screen asks whether it is sold with a prescription. */
  onPrescriptionChoice?: (product: CartProduct, quantity: number, reserved: ReservedPick) => void;
  /** A controlled product, an antibiotic or a sale with prescription for a known customer. */
  onPrescription?: (product: CartProduct, quantity: number, reserved: ReservedPick) => void;
  /** Keeps each scan's read for the line promotions of the scanned line. */
  scanBook?: ScanBook;
  /** A unit of a line was just scanned (its line as it now is: `cart.lineOf`). */
  onScannedUnit?: (productId: string) => void;
}

type PinStep =
  | { kind: 'override'; pending: PendingStockOverride; retry: OverrideRetry; product: CartProduct | null; reason: string }
  | { kind: 'forced'; pending: PendingForcedQuantity; quantity: number; reason: string }
  | { kind: 'remove'; productId: string };

const PIN_TEXT: Record<PinStep['kind'], { permission: string }> = {
  override: { permission: 'pos.discount.override' },
  forced: { permission: 'pos.discount.override' },
  remove: { permission: 'pos.line.remove' },
};

export function useProductEntry(options: ProductEntryOptions) {
  const opts = useRef(options);
  opts.current = options;
  const [scannedProduct, setScannedProduct] = useState<CartProduct | null>(null);
  const scannedRead = useRef<CounterScan | null>(null);
  // The product rides along with the override so that a retried pick finds it again.
  const [overridePending, setOverridePending] = useState<{ pending: PendingStockOverride; retry: OverrideRetry; product: CartProduct | null } | null>(null);
  const [forcedPending, setForcedPending] = useState<PendingForcedQuantity | null>(null);
  const [pinStep, setPinStep] = useState<PinStep | null>(null);

  const lostSale = (product: CartProduct, requested: number, available: number) => {
    const o = opts.current;
    reportLostSale({
      branchId: o.branchId, productId: product.id, productName: product.name, requestedQuantity: requested,
      availableQuantity: available, unitPriceUsd: product.price, terminalId: o.terminalId, cashSessionId: o.cashSessionId,
      userId: o.cashierId, customerId: o.cart.customer?.id ?? null,
    });
  };

  /** Offline only: opens the override dialog and answers whether it did. */
  const offerOverride = (pending: PendingStockOverride, retry: OverrideRetry, product: CartProduct | null = null): boolean => {
    if (isCurrentlyOnline()) return false;
    setOverridePending({ pending, retry, product });
    return true;
  };

  const handlePickProduct = useCallback(async (productId: string, fallback?: CartProduct | null, pick: PickOptions = {}) => {
    const o = opts.current;
    if (o.checkoutRunning) return undefined;
    try {
      const base = o.searchResults.find((p) => p.id === productId)
        ?? (o.cart.catalog[productId] as CartProduct | undefined) ?? fallback ?? null;
      if (!base) {
        toast.error(PRODUCT_UNAVAILABLE);
        return undefined;
      }
      if (!base.hasPrice) {
        toast.error(noPriceText(base.name), { duration: 8000 });
        return undefined;
      }
      const quantity = pick.quantity ?? o.cart.multiplier;
      const carried: ReservedPick = { apartadas: pick.apartadas, reservationId: pick.reservationId };
      if (base.requiresRx && !base.isAntibiotic && !base.isControlled && !omitPrescriptions() && !pick.confirmedRecipe && !pick.withRecipe) {
        o.onPrescriptionChoice?.(base, quantity, carried);
        return undefined;
      }
      const inCart = o.cart.lines.find((l) => l.productId === productId)?.quantity ?? 0;
      const [price, lots, promos] = await counterPickReads(productId, o.branchId, quantity, inCart + quantity, base.price, pick.scan);
      const priced = applyPricingToProduct(base, price, promos.find((p) => p.applicable) ?? null, lots);
      // Reserved units stay on the line, not in the cached stock: a later listing of the
      // catalogue (this branch's stock) must not take them away from the next scans.
      const reserved = pick.apartadas ?? 0;
      if (lots.length === 0 || priced.stock + reserved <= 0) {
        console.warn('[stock-fefo] sin lotes utilizables', { productId, branchId: o.branchId, lots });
      }
      const needsRecipe = priced.isControlled || (priced.isAntibiotic && !omitPrescriptions()) || pick.withRecipe;
      if (needsRecipe) {
        if (!o.cart.customer?.id) {
          toast.error(recipeGateText(priced.name, priced.isControlled, priced.isAntibiotic && !omitPrescriptions()));
        } else {
          o.onPrescription?.(priced, quantity, carried);
        }
        return undefined;
      }
      const result = o.cart.tryAddProduct(priced, null, null, quantity, null, {
        scanned: pick.scanned, targetLocked: pick.targetLocked, ...carried,
      });
      const pending = {
        productId, productName: priced.name, requested: quantity, scanned: pick.scanned === true, stockLocal: Math.max(0, priced.stock) + reserved,
      };
      if (!result.ok) {
        if ((result.reason === 'agotado' || result.reason === 'sin-cupo')
          && offerOverride(pending, { kind: 'pick', quantity, scanned: pick.scanned === true }, base)) return priced;
        if (result.reason === 'agotado') {
          toast.error(soldOutText(priced.name, lots.length > 0, o.branchName));
          lostSale(priced, quantity, 0);
        } else if (result.reason === 'sin-cupo') {
          toast.warning(noRoomText(priced.name, result.current, result.stock));
        } else {
          toast.error(PRODUCT_UNAVAILABLE);
        }
        return undefined;
      }
      if (result.capped) {
        const retry: OverrideRetry = priced.hasBarcode && !pick.scanned ? { kind: 'none' }
          : { kind: 'qty', quantity: result.finalQty + (result.requested - result.added) };
        if (offerOverride(pending, retry, base)) return priced;
        toast.warning(cappedText(result.requested, priced.name, result.added, result.finalQty));
        lostSale(priced, result.requested, result.added);
        return undefined;
      }
      toast.success(addedText(result.added, priced.name), { id: 'cart-product-added' });
      return priced;
    } catch (e) {
      console.error('handlePickProduct failed:', e);
      toast.error(PICK_FAILED);
      return undefined;
    }
  }, []);

  const handleScannedCode = useCallback(async (raw: string) => {
    const o = opts.current;
    const code = raw.trim();
    try {
      const scan = await readCounterScan(code, o.branchId);
      if (!scan) {
        toast.error(unknownCodeText(code));
        return;
      }
      o.scanBook?.keep(scan);
      const { product } = scan;
      const line = o.cart.lines.find((l) => l.productId === product.id);
      if (!line) {
        scannedRead.current = scan;
        setScannedProduct(product);
        return;
      }
      const cap = o.cart.lineLimit(product.id);
      const rxLimit = prescriptionIsLimit(line, cap);
      if (line.quantity + 1 > cap) {
        if (!rxLimit && offerOverride({ productId: product.id, productName: product.name, requested: line.quantity + 1, scanned: true,
          stockLocal: cap }, { kind: 'scan' })) return;
        toast.warning(scanBeyondCapText(product.name, cap, rxLimit));
        return;
      }
      o.cart.scanUnit(product.id, cap);
      o.onScannedUnit?.(product.id);
      const target = line.scanRequired ? line.targetQuantity : null;
      toastScanAfterPaint(`scan-${product.id}`, scanToastText(product.name, line.quantity + 1, target));
    } catch (e) {
      console.error('barcode lookup failed:', e);
      toast.error(SCAN_FAILED);
    }
  }, []);

  const runRetry = (productId: string, retry: OverrideRetry, product: CartProduct | null) => {
    const { cart } = opts.current;
    if (retry.kind === 'pick') void handlePickProduct(productId, product, { quantity: retry.quantity, scanned: retry.scanned });
    else if (retry.kind === 'scan') cart.scanUnit(productId, cart.lineLimit(productId));
    else if (retry.kind === 'qty') cart.setQty(productId, retry.quantity);
  };

  const increment = useCallback((productId: string) => {
    const { cart } = opts.current;
    const line = cart.lines.find((l) => l.productId === productId);
    const r = cart.increment(productId);
    if (!r.capped) return;
    const rxLimit = prescriptionIsLimit(line, r.cap);
    const returning = cart.returnMode.active;
    if (!returning && !rxLimit && line && offerOverride({ productId, productName: line.name, requested: r.desired, scanned: false,
      stockLocal: r.cap }, { kind: 'qty', quantity: r.desired })) return;
    toast.warning(incrementCappedText(r.cap, returning, rxLimit));
  }, []);

  const requestRemoval = useCallback((productId: string) => setPinStep({ kind: 'remove', productId }), []);

  const decrement = useCallback((productId: string) => {
    const { cart } = opts.current;
    const line = cart.lines.find((l) => l.productId === productId);
    if (!cart.returnMode.active && line && line.quantity <= 1) {
      requestRemoval(productId);
      return;
    }
    cart.decrement(productId);
  }, [requestRemoval]);

  const typeQuantity = useCallback((productId: string, quantity: number) => {
    const { cart } = opts.current;
    const returning = cart.returnMode.active;
    if (!returning && !(quantity > 0)) {
      requestRemoval(productId);
      return;
    }
    const line = cart.lines.find((l) => l.productId === productId);
    const r = cart.setQty(productId, quantity);
    if (!r.capped || !(r.desired > 0)) return;
    const rxLimit = prescriptionIsLimit(line, r.cap);
    if (!returning && !rxLimit && line && offerOverride({ productId, productName: line.name, requested: r.desired, scanned: false,
      stockLocal: r.cap }, { kind: 'qty', quantity: r.desired })) return;
    toast.warning(typedCappedText(r.desired, r.applied, r.cap, returning, rxLimit));
  }, [requestRemoval]);

  const forceQuantity = useCallback((productId: string) => {
    const { cart } = opts.current;
    const line = cart.lines.find((l) => l.productId === productId);
    if (line) setForcedPending({ productId, name: line.name, cap: cart.lineLimit(productId) });
  }, []);

  /** "Vender igual" of a sold-out row: the override, then the pick again. */
  const sellAnyway = useCallback((product: CartProduct) => {
    const { cart } = opts.current;
    offerOverride({ productId: product.id, productName: product.name, requested: cart.multiplier, scanned: false, stockLocal: Math.max(0, product.stock) },
      { kind: 'pick', quantity: cart.multiplier, scanned: false }, product);
  }, []);

  const pinDone = () => {
    setPinStep(null);
    opts.current.focusSearch?.();
  };
  const onPinSuccess = (authorizedBy: string) => {
    const step = pinStep;
    const { cart } = opts.current;
    pinDone();
    if (!step) return;
    if (step.kind === 'remove') {
      cart.remove(step.productId);
      toast.success(LINE_REMOVED);
    } else if (step.kind === 'override') {
      cart.authorizeStockOverride({ productId: step.pending.productId, authorizedByUserId: authorizedBy, reason: `Sin stock registrado: ${step.reason}` });
      toast.warning(overrideGrantedText(step.pending.productName), { duration: 6000 });
      if (step.retry.kind !== 'none') runRetry(step.pending.productId, step.retry, step.product);
    } else {
      cart.overrideQty({ productId: step.pending.productId, quantity: step.quantity, cap: step.pending.cap, authorizedByUserId: authorizedBy, reason: step.reason });
      toast.warning(forcedQuantityText(step.pending.name, step.quantity), { duration: 6000 });
    }
  };

  const pinReason = (step: PinStep): string => {
    if (step.kind === 'remove') return 'eliminar un ítem del carrito';
    if (step.kind === 'override') return `vender ${step.pending.productName} sin stock registrado`;
    return `forzar la cantidad de ${step.pending.name} sin escanear`;
  };

  const dialogs: ReactNode = (
    <>
      <Dormant open={scannedProduct !== null}>
      <ScannedProductDialog
        product={scannedProduct}
        rate={options.rate}
        onCancel={() => setScannedProduct(null)}
        onConfirm={() => {
          const p = scannedProduct;
          setScannedProduct(null);
          if (p) void handlePickProduct(p.id, p, { scanned: true, scan: scannedRead.current });
        }}
      />
      </Dormant>
      <Dormant open={overridePending !== null}>
      <StockOverrideDialog
        pending={overridePending?.pending ?? null}
        onCancel={() => setOverridePending(null)}
        onConfirm={(reason) => {
          if (overridePending) setPinStep({ kind: 'override', ...overridePending, reason });
          setOverridePending(null);
        }}
      />
      </Dormant>
      <Dormant open={forcedPending !== null}>
      <ForcedQuantityDialog
        pending={forcedPending}
        onCancel={() => setForcedPending(null)}
        onConfirm={(quantity, reason) => {
          if (forcedPending) setPinStep({ kind: 'forced', pending: forcedPending, quantity, reason });
          setForcedPending(null);
        }}
      />
      </Dormant>
      <Dormant open={pinStep !== null}>
      <AuthorizationDialogFor
        open={pinStep !== null}
        cashierId={options.cashierId}
        reason={pinStep ? pinReason(pinStep) : ''}
        requiredPermission={pinStep ? PIN_TEXT[pinStep.kind].permission : undefined}
        onCancel={pinDone}
        onSuccess={onPinSuccess}
      />
      </Dormant>
    </>
  );

  /** The scanner waits while one of these dialogs is open. */
  const scannerBlocked = scannedProduct !== null || overridePending !== null || pinStep !== null || forcedPending !== null;

  return { handlePickProduct, handleScannedCode, increment, decrement, typeQuantity, requestRemoval, forceQuantity, sellAnyway, dialogs, scannerBlocked };
}
