// The catalogue panel's words and choices: its header, its empty states, the stock chip,
// the view kept in browser storage and which products have alternatives. Pure.
import { SERVICE_STOCK } from './cart-product';

export type CatalogView = 'cards' | 'list';
export const CATALOG_VIEW_KEY = 'pos.catalog.view';
export const catalogViewOf = (stored: string | null): CatalogView => (stored === 'list' ? 'list' : 'cards');

export const catalogHeader = (search: string) => (search.trim() ? `Catálogo · "${search.trim()}"` : 'Catálogo · activos');

export function emptyCatalogText(search: string): { title: string; hint: string } {
  return search.trim()
    ? { title: `No se encontraron productos para "${search.trim()}".`, hint: 'Verifique el código o pruebe con otro término.' }
    : { title: 'Catálogo vacío.', hint: 'Asegúrese de que existan productos activos en el backend.' };
}

/** "Servicio" from a million up; else "Stock <n>", in warning colour below 10 and in success colour from 10. */
export function stockChipOf(stock: number): { label: string; tone: 'default' | 'warning' | 'success' } {
  if (stock >= SERVICE_STOCK) return { label: 'Servicio', tone: 'default' };
  return { label: `Stock ${stock}`, tone: stock < 10 ? 'warning' : 'success' };
}

export const hasAlternatives = (p: { activo?: string; atc?: string; tags?: string[] }): boolean =>
  Boolean(p.activo?.trim() || p.atc?.trim() || p.tags?.length);

// ---- "Para ofrecer" ----

export const OFFER_HIDDEN_KEY = 'pos.para-ofrecer.oculta';

/** "Lote A1 (vence 03/2027) · Lote B2": no expiry for the 2099 placeholder. */
export function lotsText(lots: readonly { lote: string; vence: string | null }[]): string {
  return lots.map((l) => {
    const expiry = l.vence && !l.vence.startsWith('2099') ? ` (vence ${l.vence.slice(5, 7)}/${l.vence.slice(0, 4)})` : '';
    return `Lote ${l.lote}${expiry}`;
  }).join(' · ');
}
