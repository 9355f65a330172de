// Texts stored as errors or messages in queues and journals: cut to what the columns
// promise (500 characters), whatever the caller hands in.
export const MAX_STORED_ERROR = 500;

export function cutError(error: unknown): string | null {
  if (error === null || error === undefined) return null;
  const text = error instanceof Error ? error.message : String(error);
  return text.slice(0, MAX_STORED_ERROR);
}

/** JSON text of a stored object; null stays null. */
export function jsonOrNull(value: unknown): string | null {
  return value === undefined || value === null ? null : JSON.stringify(value);
}

/** Comma-separated "?" for an IN list of n values (n >= 1). */
export const placeholders = (n: number): string => Array.from({ length: n }, () => '?').join(',');
