// The cart's product cache for lines that came back without it: a cart restored after a
// reload, a parked sale recovered or taken from the branch tray. A line's cap is its
// product's cached stock, so a line whose product is not cached could not take one more unit.
import { useEffect, useRef } from 'react';
import { findLocalProductsByIds } from '../local-db/catalogue';
import { toCartProduct } from './cart-product';
import type { CartCatalogProduct, CartState } from './cart-state';

/** The products of the lines that the cache lacks, each asked for once while the screen is shown. */
export function uncachedLineProducts(state: Pick<CartState, 'lines' | 'catalog' | 'returnMode'>, asked: ReadonlySet<string>): string[] {
  if (state.returnMode.active) return [];
  return [...new Set(state.lines.map((l) => l.productId))].filter((id) => !state.catalog[id] && !asked.has(id));
}

export function useLineProducts(
  state: CartState, branchId: string | null, cacheProducts: (products: readonly CartCatalogProduct[]) => void,
): void {
  const asked = useRef(new Set<string>());
  const latest = useRef(state);
  latest.current = state;
  const missing = uncachedLineProducts(state, asked.current).sort().join('\n');
  useEffect(() => {
    if (!missing || !branchId) return;
    const ids = missing.split('\n');
    for (const id of ids) asked.current.add(id);
    findLocalProductsByIds(ids, branchId)
      .then((rows) => {
        // A pick or a listing that cached a product meanwhile is fresher: it stays.
        const products = rows.map(toCartProduct).filter((p) => !latest.current.catalog[p.id]);
        if (products.length) cacheProducts(products);
      })
      .catch((error) => {
        for (const id of ids) asked.current.delete(id);
        console.warn('[carrito] no se leyeron los productos de las líneas:', error instanceof Error ? error.message : error);
      });
  }, [missing, branchId, cacheProducts]);
}
