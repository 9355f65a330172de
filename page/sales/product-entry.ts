// What the search box lists for a text (parked sales, a return, a customer, products
// and their alternatives) and the cashier's words for every outcome of a pick, a scan
// or a quantity edit. Pure: the hook and the search box only show these.
import { normalizeSearchText } from '../local-db/search-text';
import type { CartProduct } from './cart-product';
import type { CartCustomer, CartLine, SuspendedTicket } from './cart-state';
import { classifySearchText, validateDocumentNumber } from './customer-document';
import { matchesDocRef } from './parked-sales';

export type OmnibarRow =
  | { kind: 'ticket'; ticket: SuspendedTicket }
  | { kind: 'invoice'; invoiceId: string }
  | { kind: 'customer'; doc: string; customer: CartCustomer }
  | { kind: 'customer-new'; doc: string }
  | { kind: 'customer-invalid'; doc: string; reason: string }
  | { kind: 'product'; product: CartProduct; section: 'direct' | 'clinical' }
  | { kind: 'cross-sell'; out: CartProduct; alternatives: CartProduct[] }
  | { kind: 'empty'; query: string };

export const SELECTABLE_KINDS: ReadonlySet<OmnibarRow['kind']> = new Set(['product', 'customer', 'customer-new', 'invoice', 'ticket']);

const productText = (p: CartProduct) => normalizeSearchText([p.name, p.sku, ...p.codigos].join(' '));
const clinicalText = (p: CartProduct) => normalizeSearchText([p.activo ?? '', p.atc ?? '', ...(p.tags ?? [])].join(' '));

export function buildOmnibarResults(args: {
  text: string;
  suspendedTickets: readonly SuspendedTicket[];
  catalog: readonly CartProduct[];
  customers: Readonly<Record<string, CartCustomer>>;
}): OmnibarRow[] {
  const text = args.text.trim();
  if (text.length < 2) return [];
  const rows: OmnibarRow[] = args.suspendedTickets
    .filter((t) => matchesDocRef(t.docRef, text))
    .map((ticket) => ({ kind: 'ticket', ticket }));
  const kind = classifySearchText(text);
  if (kind.kind === 'FACTURA') {
    rows.push({ kind: 'invoice', invoiceId: kind.value });
  } else if (kind.kind === 'CLIENTE') {
    const cached = args.customers[kind.value];
    if (cached) rows.push({ kind: 'customer', doc: kind.value, customer: cached });
    else {
      const check = validateDocumentNumber(kind.value);
      rows.push(check.valid ? { kind: 'customer-new', doc: kind.value }
        : { kind: 'customer-invalid', doc: kind.value, reason: check.reason ?? 'Documento inválido' });
    }
  } else {
    const wanted = normalizeSearchText(kind.value);
    const direct: CartProduct[] = [];
    const clinical: CartProduct[] = [];
    for (const p of args.catalog) {
      if (productText(p).includes(wanted)) direct.push(p);
      else if (clinicalText(p).includes(wanted)) clinical.push(p);
    }
    const rowOf = (p: CartProduct, section: 'direct' | 'clinical'): OmnibarRow => {
      if (p.stock > 0) return { kind: 'product', product: p, section };
      const alternatives = p.atc ? args.catalog.filter((o) => o.atc === p.atc && o.stock > 0 && o.id !== p.id) : [];
      return { kind: 'cross-sell', out: p, alternatives };
    };
    rows.push(...direct.map((p) => rowOf(p, 'direct')), ...clinical.map((p) => rowOf(p, 'clinical')));
  }
  return rows.length ? rows : [{ kind: 'empty', query: text }];
}

export const selectableRows = (rows: readonly OmnibarRow[]): OmnibarRow[] => rows.filter((r) => SELECTABLE_KINDS.has(r.kind));

// ---- the cashier's words ----

export const PRODUCT_UNAVAILABLE = 'Producto no disponible.';
export const PICK_FAILED = 'No se pudo agregar el producto. Reinténtelo.';
export const SCAN_FAILED = 'No se pudo leer el código.';
export const LINE_REMOVED = 'Ítem eliminado (autorizado por supervisor).';

export const noPriceText = (name: string) => `${name} no tiene precio publicado: no se puede vender hasta que se le asigne uno.`;
export const unknownCodeText = (code: string) => `Código ${code} no encontrado en el catálogo.`;
export const soldOutText = (name: string, lotsFound: boolean, branchName: string | null) =>
  `${name} sin stock · ${lotsFound ? 'Lotes encontrados pero sin unidades disponibles.' : `0 lotes con stock disponible en ${branchName || 'la sucursal'}.`}`;
export const noRoomText = (name: string, current: number, stock: number) =>
  `Stock máximo alcanzado para ${name} (en carrito ${current} / disponible ${stock}).`;
export const cappedText = (requested: number, name: string, added: number, finalQty: number) =>
  `Solicitaste ${requested} × ${name}, sólo había ${added} disponibles. Carrito: ${finalQty}.`;
export const addedText = (added: number, name: string) => (added === 1 ? `${name} añadido al ticket.` : `${added} × ${name} añadido al ticket.`);
export const scanToastText = (name: string, quantity: number, target: number | null) =>
  (target !== null ? `${name} · ${quantity} de ${target}` : `${name} · ${quantity}`);
export const overrideGrantedText = (name: string) => `${name}: se vende sin stock registrado. Queda anotado quién autorizó.`;
export const forcedQuantityText = (name: string, q: number) => `${name}: cantidad forzada a ${q} sin escanear. Queda registrado.`;

export function recipeGateText(name: string, isControlled: boolean, isAntibiotic: boolean): string {
  if (isControlled) return `${name} es controlado: asocia un cliente registrado al ticket para vincular la récipe.`;
  if (isAntibiotic) return `${name} es antibiótico y exige récipe verde: asocia un cliente al ticket para vincularla.`;
  return 'Para registrar la récipe, asocia un cliente al ticket primero.';
}

/** The prescription is the limit when the line has an allowance and the cap is not below it. */
export function prescriptionIsLimit(line: Pick<CartLine, 'prescriptionAuthorizedQty'> | undefined, cap: number): boolean {
  const rx = line?.prescriptionAuthorizedQty;
  return rx !== undefined && rx !== null && cap >= rx;
}

export function scanBeyondCapText(name: string, cap: number, rxLimit: boolean): string {
  return rxLimit ? `El récipe sólo autoriza ${cap} unidad(es) de ${name}.` : `No hay más ${name} para agregar (disponible ${cap}).`;
}

export function incrementCappedText(cap: number, returnMode: boolean, rxLimit: boolean): string {
  if (returnMode) return `Tope de devolución: ${cap}.`;
  return rxLimit ? `El récipe sólo autoriza ${cap} unidad(es).` : `Stock máximo: ${cap}.`;
}

export function typedCappedText(desired: number, applied: number, cap: number, returnMode: boolean, rxLimit: boolean): string {
  const head = `Solicitado ${desired}, ajustado a ${applied}`;
  if (returnMode) return `${head} (máximo a devolver ${cap}).`;
  return rxLimit ? `${head} (el récipe autoriza ${cap}).` : `${head} (stock ${cap}).`;
}
