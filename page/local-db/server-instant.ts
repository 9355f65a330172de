// Instants that arrive from the back end ("…Z", "…-04:00", SQLite UTC) stored in one
// form, ISO UTC with milliseconds ("2025-03-10T14:00:00.000Z"), so that comparing
// the texts in SQL compares the instants.
import { parseSqliteUtc } from './sqlite-time';

/** The ISO UTC text of an incoming instant; throws a clear error for text that is not a time. */
export function toStoredInstant(text: string, field: string): string {
  const instant = parseSqliteUtc(text.trim());
  if (!instant) throw new Error(`Fecha no válida en ${field}: «${text}». No se guardó nada.`);
  return instant.toISOString();
}

/** As `toStoredInstant`, null for null, undefined or "". */
export function toStoredInstantOrNull(text: string | null | undefined, field: string): string | null {
  return text ? toStoredInstant(text, field) : null;
}
