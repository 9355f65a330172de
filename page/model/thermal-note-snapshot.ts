// The note a thermal voucher's stored snapshot carries under "nota": its kind, the document
// it affects and why. Written with the voucher's number, read back for its COPY and by the
// recovery of documents left half-way.
import { z } from 'zod';

export const snapshotNoteSchema = z.object({
  tipo: z.enum(['credit', 'debit']),
  facturaAfectada: z.string(),
  fechaAfectada: z.string(),
  motivo: z.string().nullish().transform((v) => v ?? null),
});

export type SnapshotNote = z.infer<typeof snapshotNoteSchema>;

/** The snapshot's note, or null when it is missing or unreadable. */
export function noteOfSnapshot(snapshot: Readonly<Record<string, unknown>> | null | undefined): SnapshotNote | null {
  const parsed = snapshotNoteSchema.safeParse(snapshot?.nota);
  return parsed.success ? parsed.data : null;
}
