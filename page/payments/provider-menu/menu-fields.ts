// The provider menu's pure rules: which groups a till sees, what a field keeps of what is
// typed, the problem a field's value has, and a menu charge's invoice number. No React here.
import { cleanDocument, isDocument, isPhone, phoneDigits } from '../bank-fields';
import type { MenuField, MenuValues, ProviderMenuGroup } from '../../providers/menu-types';
import { localToday } from '../../providers/sitef-menu';

/** The groups shown where the menu opens: by `donde`, then by the till's services; empty groups dropped. */
export function filterMenuTree(groups: readonly ProviderMenuGroup[], servicios: readonly string[], instalacion: boolean): ProviderMenuGroup[] {
  const has = (s: string) => servicios.includes(s);
  return groups
    .filter((g) => {
      const donde = g.donde ?? 'mostrador';
      const place = donde === 'ambos' || (instalacion ? donde === 'instalacion' : donde === 'mostrador');
      return place && (!g.servicios || g.servicios.some(has));
    })
    .map((g) => ({ ...g, actions: g.actions.filter((a) => !a.servicio || has(a.servicio)) }))
    .filter((g) => g.actions.length > 0);
}

const DIGITS_MAX_DEFAULT = 20;

function filterAmount(typed: string): string {
  const kept = typed.replace(/[^\d.,]/g, '');
  const at = kept.search(/[.,]/);
  if (at < 0) return kept.slice(0, 12);
  const whole = kept.slice(0, at).replace(/\D/g, '').slice(0, 12);
  const cents = kept.slice(at + 1).replace(/\D/g, '').slice(0, 2);
  return `${whole}${kept[at]}${cents}`;
}

/** What the field keeps of the typed text, by its format. */
export function filterMenuFieldInput(field: Pick<MenuField, 'formato' | 'largo'>, typed: string): string {
  switch (field.formato) {
    case 'monto':
      return filterAmount(typed);
    case 'digitos':
      return typed.replace(/\D/g, '').slice(0, field.largo?.max ?? DIGITS_MAX_DEFAULT);
    case 'telefono':
      return phoneDigits(typed);
    case 'documento':
      return cleanDocument(typed);
    case 'factura':
      return typed.toUpperCase().replace(/[^A-Z\d-]/g, '').slice(0, 20);
    default:
      return typed;
  }
}

/** An amount typed with "," as the decimal point; NaN when it does not read as a number. */
export const readMenuAmount = (value: string | undefined): number => {
  const text = (value ?? '').trim().replace(',', '.');
  return text === '' ? NaN : Number(text);
};

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

/** The problem of one field's value, or null. `today` is the machine's local date. */
export function validateMenuField(field: MenuField, value: string | undefined, values: MenuValues, today: string = localToday()): string | null {
  const v = (value ?? '').trim();
  const label = `«${field.label}»`;
  if (v === '') return field.optional ? null : `Falta ${label}.`;
  switch (field.formato) {
    case 'monto': {
      const amount = readMenuAmount(v);
      if (!(amount > 0)) return `${label} tiene que ser mayor que cero.`;
      if (field.montoMinimo !== undefined && amount < field.montoMinimo) return `${label} no puede ser menos de Bs ${field.montoMinimo}.`;
      return null;
    }
    case 'digitos': {
      const { min, max } = field.largo ?? { min: 1, max: DIGITS_MAX_DEFAULT };
      if (/^\d+$/.test(v) && v.length >= min && v.length <= max) return null;
      return min === max ? `${label} son ${min} dígitos.` : `${label} son entre ${min} y ${max} dígitos.`;
    }
    case 'telefono':
      return isPhone(v) ? null : `${label} son 11 dígitos y empieza por 04 (ej. 04141234567).`;
    case 'documento':
      return isDocument(v) ? null : `${label} es una letra (V, E, J, G o P) y de 5 a 10 dígitos, sin puntos ni guiones.`;
    default:
      break;
  }
  if (field.kind === 'date') {
    if (!ISO_DATE.test(v)) return `${label} no es una fecha.`;
    if (field.noFutura && v > today) return `${label} no puede ser del futuro.`;
    const start = field.despuesDe ? (values[field.despuesDe] ?? '').trim() : '';
    if (start && v < start) return `${label} no puede ser antes de la fecha de inicio.`;
  }
  return null;
}

/** Every field at its initial value, or empty. */
export const initialMenuValues = (fields: readonly MenuField[]): MenuValues =>
  Object.fromEntries(fields.map((f) => [f.key, f.initial?.() ?? '']));

/** The first field's problem, in the form's order; null when the form can go on. */
export function firstMenuProblem(fields: readonly MenuField[], values: MenuValues, today: string = localToday()): string | null {
  for (const f of fields) {
    const problem = validateMenuField(f, values[f.key], values, today);
    if (problem) return problem;
  }
  return null;
}

/** A menu charge's invoice number: the seconds since local midnight, as decimal text. */
export function invoiceNumberFromClock(now: Date = new Date()): string {
  return String(now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds());
}
