// The cart keys: what each key does to the cursor and which line it acts on.
import { expect, test } from 'vitest';
import { cartKeyStep, type CartKeyState } from './sales-keys';

const at = (key: string, over: Partial<CartKeyState> = {}): CartKeyState => ({
  key, lineCount: 3, cursor: -1, inSearchBox: false, searchEmpty: true, ...over,
});

test.each([
  { name: 'no cursor: down selects the newest line and leaves the box', s: at('ArrowDown', { inSearchBox: true }), step: { cursor: 0, leaveSearch: true } },
  { name: 'no cursor: up selects the oldest line', s: at('ArrowUp'), step: { cursor: 2, leaveSearch: true } },
  { name: 'no cursor: "+" raises the bottom line', s: at('+'), step: { cursor: -1, action: { kind: 'increment', index: 2 } } },
  { name: 'no cursor: "_" lowers the bottom line', s: at('_'), step: { cursor: -1, action: { kind: 'decrement', index: 2 } } },
  { name: 'text in the search box keeps its keys', s: at('ArrowDown', { inSearchBox: true, searchEmpty: false }), step: null },
  { name: 'down stops at the last line', s: at('ArrowDown', { cursor: 2 }), step: { cursor: 2 } },
  { name: 'in the search box with a line selected, down leaves the box onto that line', s: at('ArrowDown', { cursor: 1, inSearchBox: true }), step: { cursor: 1, leaveSearch: true } },
  { name: 'in the search box with the first line selected, up leaves the box onto it', s: at('ArrowUp', { cursor: 0, inSearchBox: true, searchEmpty: false }), step: { cursor: 0, leaveSearch: true } },
  { name: 'up from the first line goes back to the search box', s: at('ArrowUp', { cursor: 0 }), step: { cursor: -1, focusSearch: true } },
  { name: '"=" raises the selected line', s: at('=', { cursor: 1 }), step: { cursor: 1, action: { kind: 'increment', index: 1 } } },
  { name: 'Delete asks to remove the selected line; the cursor stays', s: at('Delete', { cursor: 1 }), step: { cursor: 1, action: { kind: 'remove', index: 1 } } },
  { name: 'Backspace on the last line: the cursor moves up one', s: at('Backspace', { cursor: 2 }), step: { cursor: 1, action: { kind: 'remove', index: 2 } } },
  { name: 'Delete on the only line keeps the cursor on the first', s: at('Delete', { cursor: 0, lineCount: 1 }), step: { cursor: 0, action: { kind: 'remove', index: 0 } } },
  { name: 'a cursor past the list is clamped', s: at('-', { cursor: 7 }), step: { cursor: 2, action: { kind: 'decrement', index: 2 } } },
  { name: 'Escape clears the cursor', s: at('Escape', { cursor: 1 }), step: { cursor: -1 } },
  { name: 'an empty cart resets the cursor', s: at('ArrowDown', { lineCount: 0, cursor: 1 }), step: { cursor: -1 } },
  { name: 'other keys are not the cart\'s', s: at('a', { cursor: 1 }), step: null },
])('$name', ({ s, step }) => {
  expect(cartKeyStep(s)).toEqual(step);
});
