// The two rows behind the status of one sale taken at this till: its queue row and its
// copy in the ticket cache. Reading them into a status is page/sync's work.
import { select } from './db';
import { CLAVE_CAJA_EMPAREJADA, type PendingTicketRow } from './sale-queue';
import { payloadField, type LocalSaleTicketRow } from './ticket-cache';
import { PAYLOAD_PATHS as P } from '../model/ticket-payload';

export interface FilasDeLaVenta {
  enCola: PendingTicketRow | null;
  copia: LocalSaleTicketRow | null;
}

/**
 * The queue row by client UUID, and the cached ticket whose id (or payload) is the client
 * UUID or, failing that, whose provisional number is the one given. Provisional numbers repeat
 * across tills (their series can share digits), so only this till's tickets are matched
 * by number: the paired terminal, else the queued row's own.
 */
export async function leerFilasDeLaVenta(clientUuid: string, provisionalNumber?: string | null): Promise<FilasDeLaVenta> {
  const [enCola] = await select<PendingTicketRow>('SELECT * FROM pending_tickets WHERE client_uuid = ?', [clientUuid]);
  const number = provisionalNumber?.trim() || null;
  const [copia] = await select<LocalSaleTicketRow>(
    `SELECT * FROM local_sale_tickets
      WHERE id = ? OR ${payloadField(P.clientUuid)} = ?
         OR (? IS NOT NULL AND provisional_number = ?
             AND terminal_id = COALESCE((SELECT NULLIF(value, '') FROM app_settings WHERE key = ?), ?))
      ORDER BY (id = ?) DESC, (${payloadField(P.clientUuid)} = ?) DESC, created_at DESC LIMIT 1`,
    [clientUuid, clientUuid, number, number, CLAVE_CAJA_EMPAREJADA, enCola?.terminal_id ?? null, clientUuid, clientUuid],
  );
  return { enCola: enCola ?? null, copia: copia ?? null };
}
