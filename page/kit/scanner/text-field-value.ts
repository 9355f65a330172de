// Writing into a focused text field from outside React: through the element's native
// value setter plus an input event, so controlled fields follow the change.
export type TextField = HTMLInputElement | HTMLTextAreaElement;

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'tel', 'url', 'email', 'password', 'number', '']);

export function focusedTextField(doc: Document): TextField | null {
  const el = doc.activeElement;
  if (el instanceof HTMLTextAreaElement) return el;
  if (el instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(el.type)) return el;
  return null;
}

export function setFieldValue(field: TextField, value: string): void {
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value')?.set?.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Inserts `text` at the caret (number inputs have none: appended). */
export function insertAtCaret(field: TextField, text: string): void {
  let start: number | null = null;
  let end: number | null = null;
  try {
    start = field.selectionStart;
    end = field.selectionEnd;
  } catch {
    // number inputs throw on selection access
  }
  const value = field.value;
  const from = start ?? value.length;
  const to = end ?? value.length;
  setFieldValue(field, value.slice(0, from) + text + value.slice(to));
  try {
    field.setSelectionRange(from + text.length, from + text.length);
  } catch {
    // no caret on this input type
  }
}
