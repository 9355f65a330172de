// Calendar dates as Caracas sees them, whatever zone the machine is set to: the
// business day of a sale and the dates printed on documents follow Venezuela.
export const CARACAS_TIME_ZONE = 'America/Caracas';

// en-CA gives digits only and a fixed part order; the parts are read by type anyway.
const caracasDayParts = new Intl.DateTimeFormat('en-CA', {
  timeZone: CARACAS_TIME_ZONE,
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
});

/** Year, month and day of an instant in Caracas, as zero-padded digit texts. */
export function caracasDateParts(instant: Date): { year: string; month: string; day: string } {
  const parts = caracasDayParts.formatToParts(instant);
  const get = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? '';
  return { year: get('year').padStart(4, '0'), month: get('month'), day: get('day') };
}

/** The calendar date of the instant in Caracas, YYYY-MM-DD. */
export function todayInCaracas(instant: Date = new Date()): string {
  const { year, month, day } = caracasDateParts(instant);
  return `${year}-${month}-${day}`;
}
