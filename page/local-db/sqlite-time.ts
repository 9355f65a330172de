// Instants as stored in pos.db: SQLite's UTC text ("YYYY-MM-DD HH:MM:SS", no zone)
// or ISO texts with "Z" or an offset; shown as day/month/year hour:minute in Caracas
// whatever zone the machine is set to.

const ZONED = /Z|[+-]\d{2}:?\d{2}$/;

const caracasDateTime = new Intl.DateTimeFormat('es-VE', {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  timeZone: 'America/Caracas',
});

/**
 * A text with "Z" or a trailing offset is read as it stands; any other is SQLite UTC.
 * Null for null, "" and texts that are not a time (rather than an Invalid Date that
 * would throw when formatted).
 */
export function parseSqliteUtc(text: string | null | undefined): Date | null {
  if (!text) return null;
  const iso = ZONED.test(text) ? text : `${text.replace(' ', 'T')}Z`;
  const instant = new Date(iso);
  return Number.isNaN(instant.getTime()) ? null : instant;
}

/** es-VE day/month/year and hour:minute in America/Caracas, or "" when there is no time. */
export function formatSqliteUtc(text: string | null | undefined): string {
  const instant = parseSqliteUtc(text);
  return instant ? caracasDateTime.format(instant) : '';
}
