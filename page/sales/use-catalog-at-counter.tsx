// The catalogue at the sales screen: the panel beside the cart (from the large width up),
// the strip of products to offer, and the reservation in another branch of a product this
// branch has run out of, opened from the search box's row.
import Box from '@mui/material/Box';
import { useCallback, useRef, useState } from 'react';
import type { CartProduct } from './cart-product';
import type { CartCatalogProduct, CartCustomer } from './cart-state';
import { CatalogPanel } from './catalog-panel';
import { Dormant } from './dormant';
import type { OtherBranchStock } from './counter-lots';
import { OfferStrip } from './offer-strip';
import { ReserveDialog } from './reserve-dialog';
import type { ReserveTarget } from './reserve-rules';

export interface CatalogAtCounterOptions {
  /** The debounced search text of the search box. */
  search: string;
  branchId: string | null;
  rate: number | null;
  customer: CartCustomer | null;
  returning: boolean;
  potenciados?: Readonly<Record<string, unknown>>;
  pick: (productId: string) => void;
  cacheProducts: (products: readonly CartCatalogProduct[]) => void;
}

export function useCatalogAtCounter(o: CatalogAtCounterOptions) {
  const latest = useRef(o);
  latest.current = o;
  const [target, setTarget] = useState<ReserveTarget | null>(null);
  const onReserve = useCallback((p: CartProduct, branch: OtherBranchStock) => {
    setTarget({ productId: p.id, productName: p.name, branch: { ...branch } });
  }, []);
  const pick = useCallback((id: string) => latest.current.pick(id), []);
  const loaded = useCallback((products: readonly CartCatalogProduct[]) => latest.current.cacheProducts(products), []);

  const search = o.search.trim().length >= 2 ? o.search.trim() : '';
  const panel = (
    <Box sx={{ display: { xs: 'none', lg: 'flex' }, width: { lg: 420, xl: 540 }, flexShrink: 0, minHeight: 0, borderLeft: 1, borderColor: 'divider' }}>
      <CatalogPanel search={search} branchId={o.branchId} exchangeRate={o.rate} onPickProduct={pick} onProductsLoaded={loaded} potenciados={o.potenciados} />
    </Box>
  );
  const strip = o.returning ? null : <OfferStrip branchId={o.branchId} exchangeRate={o.rate} onPick={pick} />;
  const dialogs = (
    <Dormant open={target !== null}>
      <ReserveDialog target={target} defaultCustomer={o.customer} sourceBranchId={o.branchId} onClose={() => setTarget(null)} />
    </Dormant>
  );
  return { panel, strip, dialogs, onReserve };
}
