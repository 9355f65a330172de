// The back end's check of a supervisor PIN: whose it is and what they may
// authorise. The PIN travels only in this request's body, which the client never
// keeps on a failure and nothing here logs.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';

export interface PinVerdict {
  valid: boolean;
  /** The PIN's owner (not the cashier who asked). */
  userId: string | null;
  permissions: string[];
}

const VerdictSchema = z.object({
  valid: z.boolean(),
  userId: z.string().nullish().catch(null),
  permissions: z.array(z.unknown()).catch([]),
});

export async function verifyPinOnServer(cashierId: string, pin: string): Promise<PinVerdict> {
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.authPin.verifyPin, { userId: cashierId, pin });
  const result = VerdictSchema.safeParse(data);
  if (!result.success) throw new Error('El servidor respondió la verificación del PIN con un formato inesperado.');
  const { valid, userId, permissions } = result.data;
  return { valid, userId: userId ?? null, permissions: permissions.filter((p): p is string => typeof p === 'string') };
}
