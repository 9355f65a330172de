// Where one sale taken at this till stands with the upload: still queued (and how), its
// fiscal document, whether its post may have reached the server, and the server's number.
import { z } from 'zod';
import { leerFilasDeLaVenta } from '../local-db/queued-sale';
import { readCachedPayload } from '../local-db/stored-payloads';
import { parseObject } from '../model/stored-json';

export interface EstadoDeLaVentaEnCola {
  /** The queue row's state; null once the sale left the queue. */
  enCola: string | null;
  documentoFiscal: string | null;
  /** The sale's post timed out or met a server failure: it may have arrived. */
  subidaIncierta: boolean;
  ticketNumber: number | string | null;
  idEnElServidor: string | null;
}

const documentNumber = z.union([z.string().trim().min(1), z.number()]).transform(String);
const cachedTicket = z.object({
  fiscalDocumentNumber: documentNumber.optional().catch(undefined),
  subidaIncierta: z.boolean().optional().catch(undefined),
});
// Read loosely: an entry without a status counts as emitted (older tills wrote none).
const emittedDocuments = z
  .array(z.object({ documentNumber: documentNumber.optional().catch(undefined), status: z.string().optional().catch(undefined) }).catch({}))
  .catch([]);

function firstEmitted(payloadJson: string | null | undefined): string | null {
  const documents = emittedDocuments.parse(parseObject(payloadJson)?.emittedDocuments ?? []);
  const emitted = documents.find((d) => d.status === undefined || d.status === 'emitted');
  return emitted?.documentNumber ?? null;
}

/** The status of the sale queued under `clientUuid`; its provisional number finds the copy once the server renamed it. */
export async function leerVentaDeLaCola(clientUuid: string, provisionalNumber?: string | null): Promise<EstadoDeLaVentaEnCola> {
  const { enCola, copia } = await leerFilasDeLaVenta(clientUuid, provisionalNumber);
  const cached = copia ? cachedTicket.parse(readCachedPayload(copia) ?? {}) : null;
  const renamed = copia !== null && copia.id !== clientUuid;
  return {
    enCola: enCola?.sync_status ?? null,
    documentoFiscal: cached?.fiscalDocumentNumber ?? firstEmitted(enCola?.payload_json),
    subidaIncierta: cached?.subidaIncierta === true,
    ticketNumber: renamed ? copia.ticket_number : null,
    idEnElServidor: renamed ? copia.id : null,
  };
}
