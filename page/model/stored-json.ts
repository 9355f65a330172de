// The one coercer of "an object or nothing", for values and for stored JSON text.
// Records with a shape are parsed through their schema instead (ticket-payload.ts).

export type JsonObject = Record<string, unknown>;

/** True for a plain object: not null, not a list. */
export function isJsonObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The value when it is a plain object; otherwise null. */
export function objectOrNothing(value: unknown): JsonObject | null {
  return isJsonObject(value) ? value : null;
}

/** Parses stored JSON text; text that is empty, unreadable or not an object gives null. */
export function parseObject(text: string | null | undefined): JsonObject | null {
  if (!text) return null;
  try {
    return objectOrNothing(JSON.parse(text));
  } catch {
    return null;
  }
}
