// How a text setting of `app_settings` reads as a yes/no switch. The settings come
// from the back end as free text, typed by people: trim and lower-case first.
const TRUTHY = new Set(['true', '1', 'si', 'sí', 'yes']);
const FALSY = new Set(['false', '0', 'no']);

/** True only for an explicit "yes"; absent, blank or anything else is false. */
export function isTruthySetting(text: string | null | undefined): boolean {
  return text != null && TRUTHY.has(text.trim().toLowerCase());
}

/** True unless the text says "no" explicitly: absent or blank counts as true. */
export function isNotFalsySetting(text: string | null | undefined): boolean {
  return text == null || !FALSY.has(text.trim().toLowerCase());
}
