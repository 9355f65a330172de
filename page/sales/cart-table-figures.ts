// What a cart line shows, pure: its dollars and bolivars at the expected quantity, the
// discount badge, the scan caption, and a typed quantity read as the line takes it.
import { formatUsd } from '../model/formats';
import { roundCents } from '../model/money';
import { lineTotalWithVat } from '../model/vat';
import { expectedQuantity, type CartLine } from './cart-state';

export interface CartLineFigures {
  lineUsd: number;
  netUnitUsd: number;
  savingsUsd: number;
  lineBs: number | null;
  unitBs: number | null;
  /** One unit without the discount, for the struck-through price. */
  listUnitBs: number | null;
  discounted: boolean;
  /** The expected quantity is above the scanned one. */
  toScan: boolean;
}

export function cartLineFigures(line: CartLine, rate: number | null, returnMode: boolean): CartLineFigures {
  const expected = expectedQuantity(line, returnMode);
  const discount = line.discount > 0 ? line.discount : 0;
  const lineUsd = roundCents(line.unitPrice * expected * (1 - discount));
  const netUnitUsd = expected > 0 ? lineUsd / expected : roundCents(line.unitPrice * (1 - discount));
  const savingsUsd = roundCents(line.unitPrice * expected - lineUsd);
  const priced = rate !== null && rate > 0;
  const at = (quantity: number, d: number) => lineTotalWithVat({ unitPrice: line.unitPrice, discount: d, vatRate: line.vatRate, quantity }, rate!);
  return {
    lineUsd, netUnitUsd, savingsUsd,
    lineBs: priced ? at(expected, discount) : null,
    unitBs: priced ? at(1, discount) : null,
    listUnitBs: priced ? at(1, 0) : null,
    discounted: discount > 0,
    toScan: expected > line.quantity,
  };
}

/** "<label> · −<savings>" and the free units, or null without a discount. */
export function discountBadge(line: CartLine, savingsUsd: number): string | null {
  if (!(line.discount > 0)) return null;
  const manual = line.manualDiscount ?? 0;
  const label = manual > 0 && manual >= line.discount
    ? 'Desc. manual'
    : line.promoDiscount > 0 && line.promoDiscount >= line.discount
      ? (line.promoName?.trim() || 'Promo')
      : `Desc. cliente ${String(Math.round(line.discount * 10000) / 100).replace('.', ',')}%`;
  const free = line.promoFreeUnits ?? 0;
  return `${label} · −${formatUsd(savingsUsd)}${free > 0 ? ` · ${free} gratis` : ''}`;
}

/** The caption under a scan-required line's quantity, or null when it needs none. */
export function scanCaption(line: CartLine): string | null {
  if (line.targetQuantity !== null && line.targetQuantity > 0) {
    return `${line.quantity} de ${line.targetQuantity} · ${line.quantity >= line.targetQuantity ? 'listo' : 'escanee'}`;
  }
  return line.quantity === 0 ? 'Escanee las unidades' : null;
}

/**
 * A typed quantity: by weight a positive decimal (comma accepted) rounded to the line's
 * decimals, else a whole number (empty counts as 0). Null when it cannot be taken.
 */
export function parseTypedQuantity(text: string, line: Pick<CartLine, 'decimales'>): number | null {
  const trimmed = text.trim();
  if (line.decimales > 0) {
    const value = Number(trimmed.replace(',', '.'));
    if (trimmed === '' || !Number.isFinite(value) || !(value > 0)) return null;
    const factor = 10 ** (line.decimales || 3);
    return Math.round(value * factor) / factor;
  }
  if (trimmed === '') return 0;
  if (!/^\d+$/.test(trimmed)) return null;
  return Number(trimmed);
}
