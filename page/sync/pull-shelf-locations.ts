// Where each product sits in the branch, as the back end last drew it: asked with the
// fingerprint of the list already held, so an unchanged list costs one small answer.
// Never fails its caller: the list held stays when anything goes wrong.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus, isNetworkError } from '../backend/errors';
import { replaceBranchLocations, type PulledLocation } from '../local-db/pulled-catalogue';
import { guardarMarca, leerMarca } from '../local-db/settings';

export const UNREADABLE_LOCATIONS = 'La lista de ubicaciones llegó ilegible: se conserva la que había.';

const fingerprintMark = (branchId: string) => `ubicaciones:${branchId}`;

const AnswerSchema = z.object({
  sinCambios: z.boolean().optional(),
  huella: z.string().optional(),
  productos: z.array(z.unknown()).optional(),
});

const EntrySchema = z.object({
  productId: z.string().min(1),
  codigos: z.array(z.string()).min(1),
  habitual: z.string().nullish(),
});

async function pull(branchId: string, force: boolean): Promise<number> {
  const huella = force ? null : await leerMarca(fingerprintMark(branchId));
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.inventory.ubicacionesDeLaCaja, { params: huella ? { huella } : {} });
  const answer = AnswerSchema.safeParse(data);
  if (answer.success && answer.data.sinCambios) return 0;
  if (!answer.success || !answer.data.productos || answer.data.huella === undefined) throw new Error(UNREADABLE_LOCATIONS);
  const entries: PulledLocation[] = answer.data.productos.flatMap((raw) => {
    const entry = EntrySchema.safeParse(raw);
    return entry.success ? [{ productId: entry.data.productId, codes: entry.data.codigos, habitual: entry.data.habitual ?? null }] : [];
  });
  await replaceBranchLocations(branchId, entries);
  await guardarMarca(fingerprintMark(branchId), answer.data.huella);
  return entries.length;
}

/** Answers the entries stored: 0 when unchanged or on any failure. */
export async function pullShelfLocations(branchId: string, force: boolean): Promise<number> {
  try {
    return await pull(branchId, force);
  } catch (error) {
    if (getHttpStatus(error) !== 404 && !isNetworkError(error)) {
      console.warn('[ubicaciones] no se pudieron poner al día; se quedan las que había:', error instanceof Error ? error.message : error);
    }
    return 0;
  }
}
