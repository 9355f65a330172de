// The sales screen's keyboard, pure: what a cart key does to the cart cursor and which
// line it acts on, and when the screen's keys belong to a text field instead.

export type CartKeyAction = { kind: 'increment' | 'decrement' | 'remove'; index: number };

export interface CartKeyState {
  key: string;
  lineCount: number;
  /** Index of the selected line, −1 for none. */
  cursor: number;
  /** The focus is in the search box, and whether the box is empty. */
  inSearchBox: boolean;
  searchEmpty: boolean;
}

export interface CartKeyStep {
  cursor: number;
  action?: CartKeyAction;
  focusSearch?: boolean;
  /** The arrows leave the search box. */
  leaveSearch?: boolean;
}

const PLUS = new Set(['+', '=']);
const MINUS = new Set(['-', '_']);
const CART_KEYS = new Set(['ArrowDown', 'ArrowUp', 'Delete', 'Backspace', 'Escape', ...PLUS, ...MINUS]);

/** The step of a cart key, or null when the key is not the cart's (the event goes on). */
export function cartKeyStep(s: CartKeyState): CartKeyStep | null {
  if (!CART_KEYS.has(s.key)) return null;
  if (s.lineCount === 0) return s.cursor === -1 ? null : { cursor: -1 };
  if (s.cursor < 0) {
    // With the focus in the search box and no line selected, the box's own text comes first.
    if (s.inSearchBox && !s.searchEmpty) return null;
    const last = s.lineCount - 1;
    if (s.key === 'ArrowDown') return { cursor: 0, leaveSearch: true };
    if (s.key === 'ArrowUp') return { cursor: last, leaveSearch: true };
    if (PLUS.has(s.key)) return { cursor: -1, action: { kind: 'increment', index: last } };
    if (MINUS.has(s.key)) return { cursor: -1, action: { kind: 'decrement', index: last } };
    return null;
  }
  const at = Math.min(s.cursor, s.lineCount - 1);
  // A dialog hands the focus back to the search box with a line still selected: an arrow
  // leaves the box onto that line, so a method digit after it is not typed into the box.
  if (s.inSearchBox && (s.key === 'ArrowDown' || s.key === 'ArrowUp')) return { cursor: at, leaveSearch: true };
  switch (s.key) {
    case 'ArrowDown': return { cursor: Math.min(at + 1, s.lineCount - 1) };
    case 'ArrowUp': return at === 0 ? { cursor: -1, focusSearch: true } : { cursor: at - 1 };
    case 'Delete':
    case 'Backspace': return { cursor: Math.max(0, Math.min(at, s.lineCount - 2)), action: { kind: 'remove', index: at } };
    case 'Escape': return { cursor: -1 };
    default: return { cursor: at, action: { kind: PLUS.has(s.key) ? 'increment' : 'decrement', index: at } };
  }
}

/** A key typed in a text field other than the search box belongs to that field. */
export function inOtherTextField(target: EventTarget | null, searchBox: HTMLElement | null): boolean {
  if (!(target instanceof HTMLElement) || target === searchBox) return false;
  return target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'INPUT' || target.tagName === 'SELECT';
}

/** A key pressed inside an open dialog belongs to the dialog. */
export function inDialog(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && target.closest('[role="dialog"]') !== null;
}
